#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/drives/blank_image.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/image_claims.h"
#include "platform/drives/image_path.h"

// Which image a floppy drive takes at a disk check (of its series, or its one image), what it
// claims, and what the images it wrote hold at the end.

namespace {

namespace fs = std::filesystem;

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
  blankToCome = false;
  if (!floppy.blankWhenMissing) return true;
  // The only image of the drive: one another program holds is in use, blank or not.
  std::string name = fs::path(floppy.path).filename().string();
  auto isImage = [&](std::string_view image) { return image == name; };
  if (!tidyImageFolder(imageFolder(floppy.path), isImage, claim).empty()) {
    lockRefused = true;
    return false;
  }
  blankToCome = imageMissing(floppy.path);
  if (!blankToCome) return true;
  if (!blankImageFolderReady(floppy.path, floppy.createFolder)) return false;
  if (claimBlank()) return true;
  blankToCome = imageMissing(floppy.path);  // made meanwhile: the image as it is
  lockRefused = blankToCome;
  return !blankToCome;
}

bool FatImageDrive::claimBlank() {
  if (!claim.empty()) return true;
  // A folder that takes no claim takes no image either: the first write will fail and say so.
  ClaimResult result = claimBlankImage(floppy.path, floppy.createFolder, claim);
  return result == ClaimResult::made || result == ClaimResult::failed;
}

void FatImageDrive::releaseClaim() {
  ::releaseClaim(claim);
  claim.clear();
}

bool FatImageDrive::chooseFromSeries() {
  // What other programs claimed, by folder; each folder looked at (and tidied) once a check.
  std::map<fs::path, std::set<std::string>> claimedIn;
  auto claimedByAnother = [&](const std::string& path) {
    fs::path folder = imageFolder(path);
    auto [found, fresh] = claimedIn.try_emplace(folder);
    if (fresh) {
      auto isImage = [&](std::string_view name) {
        return isSeriesImage(floppy.series, (folder / name).string());
      };
      found->second = tidyImageFolder(folder, isImage, claim);
    }
    return found->second.count(fs::path(path).filename().string()) != 0;
  };
  // An image that exists is taken for writing at the check and a missing one is claimed, so
  // that no other instance takes it too; a missing one is a blank disk, made at the first write.
  if (!floppy.path.empty() && !claimedByAnother(floppy.path)) {
    if (blankToCome && imageMissing(floppy.path)) {
      if (claimBlank()) return true;
    } else {
      blankToCome = false;
      std::shared_ptr<ImageSession> chosen = session(true);
      if (chosen && takesNewFiles(*chosen)) return true;
    }
  }
  letGo();
  releaseClaim();
  floppy.path.clear();
  blankToCome = false;
  for (unsigned number = 1; number <= lastSeriesNumber; ++number) {
    FloppyImage candidate = floppy;
    candidate.path = seriesImagePath(floppy.series, number);
    if (claimedByAnother(candidate.path)) continue;
    if (imageMissing(candidate.path)) {
      if (!blankImageFolderReady(candidate.path, floppy.createFolder)) return false;
      floppy.path = candidate.path;
      if (!claimBlank()) {  // another instance was first
        floppy.path.clear();
        continue;
      }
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
