#pragma once
// The Linux side of a floppy image: the image file or floppy block device as the FAT code's
// medium (pread, pwrite, fdatasync; reads past the page cache through O_DIRECT, a floppy
// drive's track buffer flushed first), and the file calls that opening an image needs.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fat/medium.h"
#include "platform/fat/volume_repair.h"

// The images a drive wrote to, in the order first written, and what its writes repaired on each
// (what a cut had left there): what the program's end reports.
struct WriteLog {
  std::vector<std::string> paths;
  std::vector<VolumeRepair> repairs;  // beside each path

  void note(const std::string& path);
  void noteRepair(const std::string& path, const VolumeRepair& repair);
  VolumeRepair repairedAt(const std::string& path) const;
};

// The image file or device from `base` on. A write that reaches it is noted in the drive's log.
// Writes are refused until the image is locked for writing.
class ImageMedium : public Medium {
 public:
  ImageMedium(int fd, uint64_t base, uint64_t bytes, bool writable, bool floppyDrive,
              std::shared_ptr<WriteLog> log, std::string path);
  ~ImageMedium() override;
  ImageMedium(const ImageMedium&) = delete;
  ImageMedium& operator=(const ImageMedium&) = delete;

  uint64_t size() const override { return bytes; }
  bool writable() const override { return canWrite && exclusive; }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override;
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override;
  // The data and what reading it back needs; the image file's own times can wait.
  bool sync() override;
  // The page cache's writeback of these bytes started at once (sync_file_range). A block device
  // (a floppy drive) then holds the program to its pace: the call waits for the write of two
  // calls before to be on the disk, so a floppy, which takes a track a turn, is written at most
  // two tracks behind what the program shows. An image file's disk takes the tracks handed to it
  // as they come, merged into larger writes that waiting for each would undo; only the next
  // sync waits for them.
  bool writeOut(uint64_t offset, const uint8_t* buffer, size_t count) override;
  // Past the page cache: O_DIRECT reads through a second descriptor of the same file, in whole
  // aligned blocks, with what the reader will ask for next read along and kept until the next
  // write. A floppy drive's track buffer, which keeps what was written, is flushed first. Where
  // the file system takes no O_DIRECT, the image is dropped from the page cache (whole: the
  // kernel drops a large folio only whole) and read again.
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override;

  bool exclusive = false;  // the drive holds the exclusive lock: writes may go out
  bool pacedWrites = false;  // a block device: writeOut waits for the tracks it was given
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
  struct Outgoing {
    uint64_t offset;
    uint64_t bytes;
  };
  std::vector<Outgoing> outgoing;  // writes given writeOut whose writeback may still be running
};

// open(2), again while a signal interrupts it.
int openRetrying(const std::string& path, int flags);
// A shared or exclusive flock, without waiting: false when another program holds one in the way.
bool lockImage(int fd, bool exclusive);
// Another program holds a lock on the file at `path` that keeps this one from reading it.
bool lockedByAnother(const std::string& path);
// A write-protected floppy: no write bit on the image file (checked by hand, so that it holds
// for root as well), or a block device the kernel marks read-only.
bool writeProtected(int fd, const struct stat& status);
// The bytes of an image file or block device.
std::optional<uint64_t> mediumBytes(int fd, const struct stat& status);
