#include "platform/drives/fat_image_drive.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/drives/blank_image.h"
#include "platform/drives/image_claims.h"
#include "platform/drives/image_path.h"
#include "platform/drives/shown_path.h"
#include "platform/fat/format.h"
#include "platform/fat/volume.h"

namespace {

// A file of the image, open for reading or (after create) for writing.
class ImageFile : public DriveFile {
 public:
  ImageFile(std::shared_ptr<ImageSession> session_, const FatFile& file_)
      : session(std::move(session_)), file(file_) {}
  ~ImageFile() override {
    if (session) close();
  }

  int read(void* buffer, uint16_t count) override {
    if (!session) return -1;
    return session->volume->readFile(file, static_cast<uint8_t*>(buffer), count);
  }

  int write(const void* buffer, uint16_t count) override {
    if (!session || !file.writing) return -1;
    return session->volume->writeFile(file, static_cast<const uint8_t*>(buffer), count);
  }

  int32_t length() override {
    if (!session) return -1;
    return file.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(file.size);
  }

  std::optional<DosDateTime> writeTime() override {
    if (!session || file.writing) return std::nullopt;
    return file.written;
  }

  bool setWriteTime(DosDateTime stamp) override {
    if (!session || !file.writing) return false;
    file.written = stamp;
    file.keepWritten = true;
    return true;
  }

  // A written file's chain and entry are stored and the image synced to stable storage before
  // this returns, so a source deleted afterwards cannot be lost; what is read of it next comes
  // from the disk, not from the page cache.
  bool close() override {
    if (!session) return false;
    FatError result = session->volume->closeFile(file);
    session.reset();
    return result == FatError::none;
  }

 private:
  std::shared_ptr<ImageSession> session;
  FatFile file;
};

std::string_view rootName(std::string_view name) {
  if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return name;
}

// A path's folders ("" in the root) and its last part.
std::string_view folderOf(std::string_view path) {
  size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}
std::string_view leafOf(std::string_view path) { return path.substr(path.rfind('\\') + 1); }

}  // namespace

FatImageDrive::FatImageDrive(FloppyImage image, MediumFilter filter_)
    : floppy(std::move(image)), filter(std::move(filter_)), written(std::make_shared<WriteLog>()) {
  if (floppy.series.numbered || !floppy.series.valid) floppy.path.clear();  // chosen at a check
}

FatImageDrive::~FatImageDrive() {
  letGo();
  releaseClaim();
}

void FatImageDrive::letGo() {
  if (!held) return;
  held->syncWritten();
  noteRepairs();
  held.reset();
}

void FatImageDrive::noteRepairs() {
  if (held && held->volume) written->noteRepair(held->path, held->volume->takeRepaired());
}

bool FatImageDrive::startPass() {
  // A blank disk still to be made starts its pass when it is made, at the first write: a run
  // that writes nothing leaves no image behind.
  if (blankToCome) {
    pass = Pass::atFirstWrite;
    return true;
  }
  std::shared_ptr<ImageSession> image = session(true);
  bool begun = image && image->volume->beginPass() == FatError::none;
  pass = begun ? Pass::begun : Pass::none;
  return begun;
}

bool FatImageDrive::commitPass() {
  Pass committed = pass;
  pass = Pass::none;
  if (committed != Pass::begun) return true;  // none, or nothing was written
  // The image swapped or mounted anew meanwhile: the pass went with the old volume.
  if (!held || !held->volume->inPass()) return false;
  return held->volume->commitPass() == FatError::none;
}

std::optional<DiskListing> FatImageDrive::listing() {
  if (blankToCome) return std::nullopt;  // never made: nothing was written to it
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return std::nullopt;
  image->syncWritten();  // the catalogue never tells of more than the disk holds
  FatVolume& volume = *image->volume;
  std::optional<std::vector<TreeEntry>> entries = volume.treeEntries();
  std::optional<RootSpace> root = volume.rootSpace();
  if (!entries || !root) return std::nullopt;
  DiskListing disk;
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(floppy.path, error);
  disk.disk = error ? floppy.path : canonical.string();
  std::optional<uint32_t> serial = volume.serialNumber();
  disk.serial = serial ? serialText(*serial) : "";
  disk.label = dosNameInUtf8(root->label);
  disk.device = image->blockDevice;
  disk.labelAtCheck = labelAtCheck;
  // A file in a folder is listed by its path: DOCS\README.TXT, and docs/readme.txt as a Move
  // brings it back.
  for (const auto& [folder, longFolder, entry] : *entries) {
    if (entry.attributes & (attrDirectory | attrVolumeLabel)) continue;
    DiskIndexRow file;
    file.dosName = dosNameInUtf8(folder.empty() ? entry.name : folder + "\\" + entry.name);
    std::string longName = entry.longName.empty() ? dosNameInUtf8(entry.name) : entry.longName;
    if (!folder.empty()) {
      file.longName = longFolder + "/" + longName;
    } else {
      file.longName = entry.longName == file.dosName ? "" : entry.longName;
    }
    file.bytes = entry.size;
    file.written = stampText(entry.writeDate, entry.writeTime);
    disk.files.push_back(std::move(file));
  }
  return disk;
}

void FatImageDrive::resetDisk() {
  pass = Pass::none;  // a pass not committed is dropped with the volume
  letGo();
  releaseClaim();
}

std::shared_ptr<ImageSession> FatImageDrive::session(bool forWriting) {
  if (blankToCome) {
    if (!forWriting) return blankDisk();
    blankToCome = false;
    blank.reset();
    if (imageMissing(floppy.path)) {
      int fd = createBlankImage(floppy.path, floppy.createFolder, floppy.blankKilobytes);
      if (fd >= 0) {
        letGo();
        held = takeOverImage(floppy, fd, written, filter);
      }
    }
  }
  if (held && !held->stillAt(floppy.path)) letGo();  // swapped, removed or made read-only
  if (!held) held = openImage(floppy, true, written, filter);
  if (!held || !forWriting) return held;
  if (!held->canWrite) return nullptr;  // write-protected: reads go on
  if (!held->lockForWriting()) {
    letGo();
    return nullptr;
  }
  if (pass == Pass::atFirstWrite) {
    pass = Pass::begun;
    if (held->volume->beginPass() != FatError::none) return nullptr;
  }
  // What a pass leaves for its commit must not reach a disk that is no longer the pass's.
  if (pass == Pass::begun && !held->volume->inPass()) return nullptr;
  return held;
}

std::string imageName(const FloppyImage& image) {
  return shownPath(image.path, image.relativeTo, image.homeFolder);
}

std::optional<DiskFreeSpace> FatImageDrive::check() {
  // The disk is read anew: another program may have written it since. A floppy drive is opened
  // again, so that the kernel looks for a changed disk. Not while a file of it is still open.
  if (held && held.use_count() == 1) {
    noteRepairs();
    if (held->blockDevice || !held->stillAt(floppy.path) || !held->remount()) letGo();
  }
  lockRefused = false;
  if (!chooseImage()) return std::nullopt;
  std::optional<DiskFreeSpace> space = measure();
  // An image that can be written is the drive's from its check on, so that another instance
  // of the program is told at its own check that the disk is in use.
  if (space && held && held->canWrite && !held->lockForWriting()) {
    letGo();
    lockRefused = true;
    return std::nullopt;
  }
  if (!space && !blankToCome && !floppy.path.empty()) lockRefused = lockedByAnother(floppy.path);
  return space;
}

std::shared_ptr<ImageSession> FatImageDrive::blankDisk() {
  if (blank) return blank;
  std::optional<FloppyFormat> format = floppyFormat(floppy.blankKilobytes);
  if (!format) return nullptr;
  auto disk = std::make_shared<ImageSession>();
  disk->path = floppy.path;
  disk->filtered = std::make_unique<MemoryMedium>(blankFloppyImage(*format, 0), false);
  if (!disk->remount()) return nullptr;
  blank = std::move(disk);
  return blank;
}

std::optional<DiskFreeSpace> FatImageDrive::measure() {
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return std::nullopt;
  FatVolume& volume = *image->volume;
  const VolumeLayout& layout = volume.layout();
  DiskFreeSpace geometry;
  geometry.imageName = imageName(floppy);
  geometry.seriesNumber =
      floppy.series.numbered ? static_cast<uint16_t>(std::min(seriesNumber, 0xFFFFu)) : 0;
  geometry.mediaByte = layout.mediaByte;
  geometry.sectorsPerCluster = layout.sectorsPerCluster;
  geometry.bytesPerSector = layout.bytesPerSector;
  geometry.freeClusters = static_cast<uint16_t>(volume.freeClusters());
  std::optional<RootSpace> root = volume.rootSpace();
  if (!root) return std::nullopt;
  auto count = [](uint32_t entries) { return static_cast<uint16_t>(std::min(entries, 0xFFFEu)); };
  geometry.rootEntries = count(layout.rootEntries);
  geometry.freeRootEntries = count(root->freeEntries);
  geometry.neverUsedRootEntries = count(root->neverUsed);
  geometry.hasLabel = root->hasLabel;
  labelAtCheck = dosNameInUtf8(root->label);
  for (uint32_t run : root->freeRuns) geometry.freeRootRuns.push_back(count(run));
  geometry.totalClusters = static_cast<uint16_t>(layout.clusterCount);
  geometry.damaged = volume.damaged();
  return geometry;
}

std::vector<FindEntry> FatImageDrive::find(std::string_view pattern, uint8_t attributes) {
  std::vector<FindEntry> found;
  pattern = rootName(pattern);
  lastFindUnreadable = false;
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return found;
  std::optional<std::vector<RootEntry>> entries = image->volume->folderEntries(folderOf(pattern));
  lastFindUnreadable = !entries;
  if (!entries) return found;
  pattern = leafOf(pattern);
  // Hidden, system and directory entries only when the search asks for them; the volume
  // label never.
  const uint8_t special = attrHidden | attrSystem | attrDirectory;
  for (const RootEntry& entry : *entries) {
    if (entry.attributes & attrVolumeLabel) continue;
    if (entry.attributes & special & ~attributes) continue;
    if (!dosNameMatches(pattern, entry.name)) continue;
    found.push_back({entry.attributes, entry.size, entry.name, entry.longName, entry.firstCluster});
  }
  return found;
}

std::unique_ptr<DriveFile> FatImageDrive::open(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(false);
  FatFile file;
  if (!image || image->volume->openFile(name, file) != FatError::none) return nullptr;
  return std::make_unique<ImageFile>(std::move(image), file);
}

std::unique_ptr<DriveFile> FatImageDrive::create(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(true);
  FatFile file;
  if (!image || image->volume->createFile(name, file) != FatError::none) return nullptr;
  return std::make_unique<ImageFile>(std::move(image), file);
}

std::unique_ptr<DriveFile> FatImageDrive::createNewNamed(std::string& name,
                                                         std::string_view longName) {
  std::shared_ptr<ImageSession> image = session(true);
  if (!image) return nullptr;
  std::string given(rootName(name));
  NameOnDisk disk =
      floppy.longNames ? nameOnDisk(upperAscii(leafOf(given)), longName) : NameOnDisk{};
  FatFile file;
  if (image->volume->createNewFile(given, disk, file) != FatError::none) return nullptr;
  name = given;
  return std::make_unique<ImageFile>(std::move(image), file);
}

bool FatImageDrive::makeFolder(std::string& name, std::string_view longName) {
  std::shared_ptr<ImageSession> image = session(true);
  if (!image) return false;
  std::string given(rootName(name));
  NameOnDisk disk =
      floppy.longNames ? nameOnDisk(upperAscii(leafOf(given)), longName) : NameOnDisk{};
  if (image->volume->createFolder(given, disk) != FatError::none) return false;
  name = given;
  return true;
}

bool FatImageDrive::removeFolder(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(true);
  return image && image->volume->removeFolder(name) == FatError::none;
}

uint16_t FatImageDrive::entriesForName(std::string_view shortName, std::string_view longName) {
  if (!floppy.longNames) return 1;
  return static_cast<uint16_t>(nameOnDisk(upperAscii(shortName), longName).entries());
}

uint16_t FatImageDrive::folderRoom(std::string_view folder) {
  std::shared_ptr<ImageSession> image = session(false);
  std::optional<RootSpace> space =
      image ? image->volume->folderSpace(rootName(folder)) : std::nullopt;
  return space ? static_cast<uint16_t>(std::min<uint32_t>(space->neverUsed, 0xFFFF)) : 0;
}

bool FatImageDrive::remove(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(true);
  return image && image->volume->removeFile(name) == FatError::none;
}

int FatImageDrive::getAttributes(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(false);
  uint8_t attributes = 0;
  if (!image || image->volume->getAttributes(name, attributes) != FatError::none) return -1;
  return attributes;
}

bool FatImageDrive::setAttributes(std::string_view name, uint16_t attributes) {
  std::shared_ptr<ImageSession> image = session(true);
  return image && image->volume->setAttributes(name, static_cast<uint8_t>(attributes)) ==
                      FatError::none;
}

bool FatImageDrive::writeVolumeLabel(std::string_view label) {
  std::shared_ptr<ImageSession> image = session(true);
  return image && image->volume->writeVolumeLabel(label) == FatError::none;
}

// Which image the drive takes at a disk check (of its series, or its one image), what it claims,
// and what the images it wrote hold at the end.

namespace {

constexpr unsigned lastSeriesNumber = 999999999;

// A disk a series goes on with: one that can be written (not write-protected, chains not
// damaged) and holds no file that a search of *.* shows, in its root or in any of its folders
// (normal files; hidden ones, folders and the label do not count).
bool takesNewFiles(ImageSession& image) {
  if (!image.canWrite || image.volume->damaged()) return false;
  std::optional<std::vector<TreeEntry>> entries = image.volume->treeEntries();
  if (!entries) return false;
  const uint8_t notNormal = attrHidden | attrSystem | attrDirectory | attrVolumeLabel;
  return std::none_of(entries->begin(), entries->end(), [&](const TreeEntry& found) {
    return (found.entry.attributes & notNormal) == 0;
  });
}

}  // namespace

bool FatImageDrive::chooseImage() {
  if (!floppy.series.valid) return false;
  if (floppy.series.numbered) return chooseFromSeries();
  blankToCome = false;
  if (!floppy.blankWhenMissing) return true;
  // The only image of the drive: one another program holds is in use, blank or not.
  std::string name = std::filesystem::path(floppy.path).filename().string();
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
  std::map<std::filesystem::path, std::set<std::string>> claimedIn;
  auto claimedByAnother = [&](const std::string& path) {
    std::filesystem::path folder = imageFolder(path);
    auto [found, fresh] = claimedIn.try_emplace(folder);
    if (fresh) {
      auto isImage = [&](std::string_view name) {
        return isSeriesImage(floppy.series, (folder / name).string());
      };
      found->second = tidyImageFolder(folder, isImage, claim);
    }
    return found->second.count(std::filesystem::path(path).filename().string()) != 0;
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
    std::optional<std::vector<TreeEntry>> entries =
        session ? session->volume->treeEntries() : std::nullopt;
    if (entries) {
      one.readable = true;
      for (const TreeEntry& found : *entries) {
        if (found.entry.attributes & (attrDirectory | attrVolumeLabel)) continue;
        ++one.files;
        one.bytes += found.entry.size;
      }
    }
    images.push_back(one);
  }
  return images;
}
