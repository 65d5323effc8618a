#include <algorithm>

#include "platform/drives/blank_image.h"
#include "platform/drives/fat_image_drive.h"

// Which image of its series a floppy drive takes at a disk check, and what the images it wrote
// hold at the end.

namespace {

constexpr unsigned lastSeriesNumber = 999999999;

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
  blankToCome = floppy.blankWhenMissing && imageMissing(floppy.path);
  return !blankToCome || blankImageFolderReady(floppy.path, floppy.createFolder);
}

bool FatImageDrive::chooseFromSeries() {
  // An image that exists is taken for writing at the check, so that no other instance takes it
  // too; a missing one is a blank disk, made at the first write.
  if (!floppy.path.empty()) {
    if (blankToCome && imageMissing(floppy.path)) return true;
    blankToCome = false;
    std::shared_ptr<ImageSession> chosen = session(true);
    if (chosen && takesNewFiles(*chosen)) return true;
  }
  letGo();
  floppy.path.clear();
  blankToCome = false;
  for (unsigned number = 1; number <= lastSeriesNumber; ++number) {
    FloppyImage candidate = floppy;
    candidate.path = seriesImagePath(floppy.series, number);
    if (imageMissing(candidate.path)) {
      if (!blankImageFolderReady(candidate.path, floppy.createFolder)) return false;
      floppy.path = candidate.path;
      seriesNumber = number;
      blankToCome = true;
      return true;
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
    one.repaired = written->repairedAt(path);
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
