#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/drives/blank_image.h"
#include "platform/drives/fat_image_drive.h"

// Which image of its series a floppy drive takes at a disk check, and what the images it wrote
// hold at the end.

namespace {

constexpr unsigned lastSeriesNumber = 999999999;

bool missing(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// A disk a series goes on with: one that can be written (not write-protected, chains not
// damaged) and holds no file that a search of *.* shows (normal files; hidden ones, folders and
// the label do not count).
bool takesNewFiles(ImageSession& image) {
  if (!image.canWrite || image.volume->damaged()) return false;
  std::optional<std::vector<RootEntry>> entries = image.volume->rootEntries();
  if (!entries) return false;
  const uint8_t notNormal = attrHidden | attrSystem | attrDirectory | attrVolumeLabel;
  return std::none_of(entries->begin(), entries->end(),
                      [&](const RootEntry& entry) { return (entry.attributes & notNormal) == 0; });
}

}  // namespace

bool FatImageDrive::chooseImage() {
  if (!floppy.series.valid) return false;
  if (floppy.series.numbered) return chooseFromSeries();
  if (floppy.blankWhenMissing && missing(floppy.path)) {
    createBlankImage(floppy.path, floppy.createFolder, floppy.blankKilobytes);
  }
  return true;
}

bool FatImageDrive::chooseFromSeries() {
  // The image is taken for writing at the check, so that no other instance takes it too.
  if (!floppy.path.empty()) {
    std::shared_ptr<ImageSession> chosen = session(true);
    if (chosen && takesNewFiles(*chosen)) return true;
  }
  letGo();
  floppy.path.clear();
  for (unsigned number = 1; number <= lastSeriesNumber; ++number) {
    FloppyImage candidate = floppy;
    candidate.path = seriesImagePath(floppy.series, number);
    if (missing(candidate.path)) {
      createBlankImage(candidate.path, floppy.createFolder, floppy.blankKilobytes);
      // Made here, or by another program meanwhile; still missing: its folder is not there.
      if (missing(candidate.path)) return false;
    }
    std::shared_ptr<ImageSession> image = openImage(candidate, true, written, filter);
    if (image && image->lockForWriting() && takesNewFiles(*image)) {
      floppy.path = candidate.path;
      seriesNumber = number;
      held = std::move(image);
      return true;
    }
  }
  return false;
}

std::vector<ImageHeld> FatImageDrive::imagesWritten() {
  letGo();
  std::vector<ImageHeld> images;
  for (const std::string& path : written->paths) {
    FloppyImage image = floppy;
    image.path = path;
    ImageHeld one;
    one.name = imageName(image);
    std::shared_ptr<ImageSession> session = openImage(image, false, nullptr, filter);
    std::optional<std::vector<RootEntry>> entries =
        session ? session->volume->rootEntries() : std::nullopt;
    if (entries) {
      one.readable = true;
      for (const RootEntry& entry : *entries) {
        if (entry.attributes & (attrDirectory | attrVolumeLabel)) continue;
        ++one.files;
        one.bytes += entry.size;
      }
    }
    images.push_back(one);
  }
  return images;
}
