#include "platform/drives/fat_image_drive.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"
#include "platform/drives/folder_sync.h"
#include "platform/fat/format.h"
#include "platform/fat/volume.h"
#include "platform/terminal/terminal_title.h"
#include "platform/unicode.h"

// The images a drive wrote to, in the order first written: what the program's end reports.
struct WriteLog {
  std::vector<std::string> paths;

  void note(const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
};

namespace {

int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The image file or device as the FAT code's medium, from `base` on. A write that reaches it is
// noted in the drive's log. Writes are refused until the image is locked for writing.
class FileMedium : public Medium {
 public:
  FileMedium(int fd_, uint64_t base_, uint64_t bytes_, bool writable_, bool floppyDrive_,
             std::shared_ptr<WriteLog> log_, std::string path_)
      : fd(fd_), base(base_), bytes(bytes_), canWrite(writable_), floppyDrive(floppyDrive_),
        log(std::move(log_)), path(std::move(path_)) {}
  ~FileMedium() override {
    if (direct >= 0) ::close(direct);
  }
  FileMedium(const FileMedium&) = delete;
  FileMedium& operator=(const FileMedium&) = delete;

  uint64_t size() const override { return bytes; }
  bool writable() const override { return canWrite && exclusive; }

  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    if (!inside(offset, count)) return false;
    while (count) {
      ssize_t got = pread(fd, buffer, count, static_cast<off_t>(base + offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the image shrank under us
      buffer += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<size_t>(got);
    }
    return true;
  }

  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    if (!writable() || !inside(offset, count)) return false;
    while (count) {
      ssize_t put = pwrite(fd, buffer, count, static_cast<off_t>(base + offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      unsynced = trackBufferHeld = cacheHeld = true;
      windowEnd = 0;
      buffer += put;
      offset += static_cast<uint64_t>(put);
      count -= static_cast<size_t>(put);
      if (log && !noted) {
        log->note(path);
        noted = true;
      }
    }
    return true;
  }

  // The data and what reading it back needs; the image file's own times can wait.
  bool sync() override {
    if (fdatasync(fd) != 0) return false;
    unsynced = false;
    return true;
  }

  // Past the page cache: O_DIRECT reads through a second descriptor of the same file, in whole
  // aligned blocks, with what the reader will ask for next read along and kept until the next
  // write. A floppy drive's track buffer, which keeps what was written, is flushed first. Where
  // the file system takes no O_DIRECT, the image is dropped from the page cache (whole: the
  // kernel drops a large folio only whole) and read again.
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    if (!inside(offset, count)) return false;
    if (floppyDrive && trackBufferHeld) {
      ioctl(fd, FDFLUSH, 0);
      trackBufferHeld = false;
    }
    if (!directTried) {
      directTried = true;
      std::string self = "/proc/self/fd/" + std::to_string(fd);
      direct = openRetrying(self, O_RDONLY | O_DIRECT | O_CLOEXEC);
    }
    if (direct < 0) {
      if (cacheHeld && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) return false;
      cacheHeld = false;
      return read(offset, buffer, count);
    }
    uint64_t from = base + offset;
    uint64_t to = from + count;
    if (from < windowStart || to > windowEnd) {
      uint64_t first = from / directAlignment * directAlignment;
      uint64_t end = std::min(to + std::min<uint64_t>(ahead, maxReadAlong), base + bytes);
      size_t span = static_cast<size_t>((end - first + directAlignment - 1) / directAlignment *
                                        directAlignment);
      if (span > bounceBytes) {
        bounce.reset(static_cast<uint8_t*>(std::aligned_alloc(directAlignment, span)));
        bounceBytes = bounce ? span : 0;
        if (!bounce) return false;
      }
      windowEnd = 0;
      size_t got = 0;
      while (first + got < end) {
        ssize_t moved =
            pread(direct, bounce.get() + got, span - got, static_cast<off_t>(first + got));
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return false;
        if (moved == 0) break;  // the end of the image file
        got += static_cast<size_t>(moved);
      }
      if (first + got < to) return false;
      windowStart = first;
      windowEnd = first + got;
    }
    std::memcpy(buffer, bounce.get() + (from - windowStart), count);
    return true;
  }

  bool exclusive = false;  // the drive holds the exclusive lock: writes may go out
  bool unsynced = false;   // written since the last sync
  // Offsets, lengths and buffers of O_DIRECT reads are multiples of this: a page, which every
  // logical block size of a disk divides.
  static constexpr size_t directAlignment = 4096;
  static constexpr uint64_t maxReadAlong = 256 * 1024;

 private:
  bool inside(uint64_t offset, size_t count) const {
    return offset <= bytes && count <= bytes - offset;
  }

  int fd;
  uint64_t base;
  uint64_t bytes;
  bool canWrite;
  bool floppyDrive;              // the kernel's floppy driver, with its track buffer
  std::shared_ptr<WriteLog> log;
  std::string path;
  bool noted = false;
  bool trackBufferHeld = false;  // written since the track buffer was flushed
  bool cacheHeld = false;        // written since the page cache was dropped (without O_DIRECT)
  int direct = -1;               // the image opened O_DIRECT, where the file system allows it
  bool directTried = false;
  std::unique_ptr<uint8_t, decltype(&std::free)> bounce{nullptr, &std::free};
  size_t bounceBytes = 0;
  uint64_t windowStart = 0;  // the image's bytes read last, kept in bounce until a write
  uint64_t windowEnd = 0;
};

bool lockImage(int fd, bool exclusive) {
  int result;
  do {
    result = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// A write-protected floppy: no write bit on the image file (checked by hand, so that it holds
// for root as well), or a block device the kernel marks read-only.
bool writeProtected(int fd, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  int readOnly = 0;
  return ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
}

std::optional<uint64_t> mediumBytes(int fd, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return static_cast<uint64_t>(status.st_size);
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return std::nullopt;
  return static_cast<uint64_t>(end);
}

bool writeAll(int fd, const uint8_t* data, size_t count) {
  while (count) {
    ssize_t put = ::write(fd, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

// The image opened, locked and mounted: held by the drive from its first use to the disk reset,
// and by each open file of it. Closing the descriptor lets go of the lock.
class ImageSession {
 public:
  ImageSession() = default;
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;
  ~ImageSession() {
    volume.reset();
    filtered.reset();
    medium.reset();
    if (fd >= 0) ::close(fd);
  }

  // What the FAT code reads and writes through.
  Medium& fatMedium() { return filtered ? *filtered : *medium; }

  // The path names the file this session has open, unchanged: same device, inode and mode (a
  // write bit taken away makes a write-protected floppy).
  bool stillAt(const std::string& imagePath) const {
    struct stat status {};
    return stat(imagePath.c_str(), &status) == 0 && status.st_dev == device &&
           status.st_ino == inode && status.st_mode == mode;
  }

  // The exclusive lock, taken before the first write. Linux lets go of the shared lock when the
  // exclusive one cannot be had; the session is then of no more use.
  bool lockForWriting() {
    if (!canWrite) return false;
    if (medium->exclusive) return true;
    if (!lockImage(fd, true)) return false;
    medium->exclusive = true;
    return true;
  }

  // Reads the volume anew from the medium: another program may have written the image since.
  bool remount() {
    volume.reset();
    volume = FatVolume::mount(fatMedium()).volume;
    return volume != nullptr;
  }

  // Puts on the disk what was written and not yet synced.
  void syncWritten() {
    if (medium && medium->unsynced) fatMedium().sync();
  }

  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  bool blockDevice = false;
  bool canWrite = false;  // opened for writing, and not a write-protected floppy
  std::unique_ptr<FileMedium> medium;
  std::unique_ptr<Medium> filtered;
  std::unique_ptr<FatVolume> volume;
};

namespace {

// Opens the image for reading and, unless `forWriting` is false or the image is write-protected,
// for writing, with a shared lock (the exclusive one comes with the first write).
std::shared_ptr<ImageSession> openImage(const FloppyImage& image, bool forWriting,
                                        std::shared_ptr<WriteLog> log,
                                        const MediumFilter& filter) {
  struct stat status {};
  if (stat(image.path.c_str(), &status) != 0) return nullptr;
  // Only files and block devices: a FIFO or a terminal would block or mean nothing.
  if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) return nullptr;
  int flags = O_CLOEXEC;
  if (image.synchronous) flags |= O_SYNC;
  if (image.noDelay) flags |= O_NDELAY;
  if (image.exclusive && S_ISBLK(status.st_mode)) flags |= O_EXCL;

  auto session = std::make_shared<ImageSession>();
  session->path = image.path;
  bool opened = false;
  if (forWriting) {
    session->fd = openRetrying(image.path, flags | O_RDWR);
    opened = session->fd >= 0;
  }
  // A file without write permission, a read-only file system or a write-protected disk: read.
  if (!opened && (!forWriting || errno == EACCES || errno == EPERM || errno == EROFS)) {
    session->fd = openRetrying(image.path, flags | O_RDONLY);
  }
  if (session->fd < 0) return nullptr;
  if (fstat(session->fd, &status) != 0 ||
      (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))) {
    return nullptr;
  }
  session->device = status.st_dev;
  session->inode = status.st_ino;
  session->mode = status.st_mode;
  session->blockDevice = S_ISBLK(status.st_mode);
  session->canWrite = opened && !writeProtected(session->fd, status);
  if (!lockImage(session->fd, false)) return nullptr;
  std::optional<uint64_t> bytes = mediumBytes(session->fd, status);
  if (!bytes || *bytes <= image.offset) return nullptr;
  bool floppyDrive = session->blockDevice && major(status.st_rdev) == FLOPPY_MAJOR;
  session->medium = std::make_unique<FileMedium>(session->fd, image.offset,
                                                 *bytes - image.offset, session->canWrite,
                                                 floppyDrive, std::move(log), image.path);
  if (filter) session->filtered = filter(*session->medium);
  if (!session->remount()) return nullptr;
  return session;
}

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

}  // namespace

FatImageDrive::FatImageDrive(FloppyImage image, MediumFilter filter_)
    : floppy(std::move(image)), filter(std::move(filter_)), written(std::make_shared<WriteLog>()) {
  if (floppy.series.numbered || !floppy.series.valid) floppy.path.clear();  // chosen at a check
}

FatImageDrive::~FatImageDrive() { letGo(); }

void FatImageDrive::letGo() {
  if (!held) return;
  held->syncWritten();
  held.reset();
}

void FatImageDrive::resetDisk() { letGo(); }

std::shared_ptr<ImageSession> FatImageDrive::session(bool forWriting) {
  if (held && !held->stillAt(floppy.path)) letGo();  // swapped, removed or made read-only
  if (!held) held = openImage(floppy, true, written, filter);
  if (!held || !forWriting) return held;
  if (!held->canWrite) return nullptr;  // write-protected: reads go on
  if (!held->lockForWriting()) {
    letGo();
    return nullptr;
  }
  return held;
}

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

std::string titleNaming(const FloppyImage& image) {
  std::string title = "Disk-Cram - ";
  if (image.letter != 0) title += std::string(1, image.letter) + ": ";
  return title + imageName(image);
}

}  // namespace

std::string imageName(const FloppyImage& image) {
  std::string_view path = image.path;
  if (!image.relativeTo.empty() && path.starts_with(image.relativeTo)) {
    path.remove_prefix(image.relativeTo.size());
  }
  return std::string(path);
}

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
      held = std::move(image);
      return true;
    }
  }
  return false;
}

std::optional<DriveGeometry> FatImageDrive::check() {
  // The disk is read anew: another program may have written it since. A floppy drive is opened
  // again, so that the kernel looks for a changed disk. Not while a file of it is still open.
  if (held && held.use_count() == 1 &&
      (held->blockDevice || !held->stillAt(floppy.path) || !held->remount())) {
    letGo();
  }
  std::optional<DriveGeometry> geometry = chooseImage() ? measure() : std::nullopt;
  setWindowTitle(geometry ? titleNaming(floppy) : "Disk-Cram");
  return geometry;
}

std::optional<DriveGeometry> FatImageDrive::measure() {
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return std::nullopt;
  const VolumeLayout& layout = image->volume->layout();
  DriveGeometry geometry;
  geometry.mediaByte = layout.mediaByte;
  geometry.sectorsPerCluster = layout.sectorsPerCluster;
  geometry.bytesPerSector = layout.bytesPerSector;
  geometry.freeClusters = static_cast<uint16_t>(image->volume->freeClusters());
  std::optional<RootSpace> root = image->volume->rootSpace();
  if (!root) return std::nullopt;
  auto count = [](uint32_t entries) { return static_cast<uint16_t>(std::min(entries, 0xFFFEu)); };
  geometry.freeRootEntries = count(root->freeEntries);
  geometry.neverUsedRootEntries = count(root->neverUsed);
  geometry.hasLabel = root->hasLabel;
  for (uint32_t run : root->freeRuns) geometry.freeRootRuns.push_back(count(run));
  geometry.totalClusters = static_cast<uint16_t>(layout.clusterCount);
  geometry.damaged = image->volume->damaged();
  return geometry;
}

std::vector<FindEntry> FatImageDrive::find(std::string_view pattern, uint8_t attributes) {
  std::vector<FindEntry> found;
  pattern = rootName(pattern);
  if (pattern.find('\\') != std::string_view::npos) return found;  // only the root exists
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return found;
  std::optional<std::vector<RootEntry>> entries = image->volume->rootEntries();
  if (!entries) return found;
  // Hidden, system and directory entries only when the search asks for them; the volume
  // label never.
  const uint8_t special = attrHidden | attrSystem | attrDirectory;
  for (const RootEntry& entry : *entries) {
    if (entry.attributes & attrVolumeLabel) continue;
    if (entry.attributes & special & ~attributes) continue;
    if (!dosNameMatches(pattern, entry.name)) continue;
    found.push_back({entry.attributes, entry.size, entry.name, entry.longName});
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

namespace {

// A short name or a long one, either case: the live entry it stands for.
std::optional<RootEntry> entryNamed(FatVolume& volume, std::string_view name) {
  std::optional<std::vector<RootEntry>> entries = volume.rootEntries();
  if (!entries) return std::nullopt;
  for (const RootEntry& entry : *entries) {
    if (entry.attributes & attrVolumeLabel) continue;
    if (sameDosName(name, entry.name) || sameNameIgnoringCase(name, entry.longName)) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<DriveFile> FatImageDrive::createNewNamed(std::string& name,
                                                         std::string_view longName) {
  std::shared_ptr<ImageSession> image = session(true);
  if (!image) return nullptr;
  std::string given(rootName(name));
  NameOnDisk disk = floppy.longNames ? nameOnDisk(upperAscii(given), longName) : NameOnDisk{};
  FatFile file;
  if (image->volume->createNewFile(given, disk, file) != FatError::none) return nullptr;
  name = given;
  return std::make_unique<ImageFile>(std::move(image), file);
}

uint16_t FatImageDrive::entriesForName(std::string_view shortName, std::string_view longName) {
  if (!floppy.longNames) return 1;
  return static_cast<uint16_t>(nameOnDisk(upperAscii(shortName), longName).entries());
}

std::optional<std::string> FatImageDrive::longName(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return std::nullopt;
  std::optional<RootEntry> entry = entryNamed(*image->volume, rootName(name));
  if (!entry) return std::nullopt;
  return entry->longName;
}

std::optional<std::string> FatImageDrive::shortName(std::string_view name) {
  std::shared_ptr<ImageSession> image = session(false);
  if (!image) return std::nullopt;
  std::optional<RootEntry> entry = entryNamed(*image->volume, rootName(name));
  if (!entry) return std::nullopt;
  return entry->name;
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

bool FatImageDrive::readSector(uint32_t sector, uint8_t* buffer, size_t bufferSize) {
  std::shared_ptr<ImageSession> image = session(false);
  if (!image || bufferSize < image->volume->layout().bytesPerSector) return false;
  return image->volume->readSector(sector, buffer);
}

bool FatImageDrive::writeSector(uint32_t sector, const uint8_t* buffer, size_t bufferSize) {
  std::shared_ptr<ImageSession> image = session(true);
  if (!image || bufferSize < image->volume->layout().bytesPerSector) return false;
  return image->volume->writeSector(sector, buffer);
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

bool createBlankImage(const std::string& path, bool createFolder, uint32_t kilobytes) {
  std::optional<FloppyFormat> format = floppyFormat(kilobytes);
  if (!format) return false;
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  if (createFolder) fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) return false;

  // Written in full under a temporary name, then put in place without replacing anything, so
  // that no half-written image can ever stand at the path. Created 0666 less the umask, as any
  // other file of the user.
  static unsigned made = 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = (folder / ("." + target.filename().string() + "." + std::to_string(getpid()) +
                           "-" + std::to_string(made++) + ".tmp"))
                    .string();
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  uint32_t serial =
      static_cast<uint32_t>(std::time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16);
  std::vector<uint8_t> blank = blankFloppyImage(*format, serial);
  bool written = writeAll(fd, blank.data(), blank.size()) && fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  bool renamed = written && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(),
                                       RENAME_NOREPLACE) == 0;
  bool placed = renamed;
  if (written && !renamed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    placed = link(temporary.c_str(), path.c_str()) == 0;  // where renaming cannot refuse
  }
  if (!renamed) unlink(temporary.c_str());
  return placed && syncFolder(folder);
}
