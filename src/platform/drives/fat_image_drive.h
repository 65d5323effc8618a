#pragma once
// A floppy drive A: to D: on Linux: a FAT12/16 image file or a floppy block device, read and
// written through platform/fat.
//
// Every call opens the image anew and lets go of it when done, so a swapped image is seen at
// once and other programs (mtools) can use it between calls; an open file keeps the image open
// until it is closed. While the image is open for writing the drive holds an exclusive flock on
// it, for reading a shared one; an image locked by someone else is not ready. A read-only image
// is a write-protected floppy: reads work, every write fails. So is an image whose FAT chains
// are damaged (cross-linked, looped, cut short): the disk check reports it as damaged.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drives/drive.h"

struct FloppyImage {
  std::string path;                 // image file or block device
  uint64_t offset = 0;              // where the volume starts in it
  bool blankWhenMissing = false;    // a missing image is a blank disk: created at the next check
  bool createFolder = false;        // ... and its folder with it
  bool exclusive = false;           // opened O_EXCL when it is a block device
  bool synchronous = false;         // opened O_SYNC
  bool noDelay = false;             // opened O_NDELAY
};

class ImageSession;

class FatImageDrive : public Drive {
 public:
  explicit FatImageDrive(FloppyImage image);
  ~FatImageDrive() override;

  std::optional<DriveGeometry> check() override;
  std::vector<FindEntry> find(std::string_view pattern, uint8_t attributes) override;
  std::unique_ptr<DriveFile> open(std::string_view name) override;
  std::unique_ptr<DriveFile> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  int getAttributes(std::string_view name) override;
  bool setAttributes(std::string_view name, uint16_t attributes) override;
  bool readSector(uint32_t sector, uint8_t* buffer, size_t bufferSize) override;
  bool writeSector(uint32_t sector, const uint8_t* buffer, size_t bufferSize) override;

 private:
  // The image opened and mounted, or the session of a file still open when it fits.
  std::shared_ptr<ImageSession> session(bool forWriting);

  FloppyImage floppy;
  std::weak_ptr<ImageSession> openSession;
};

// Writes a freshly formatted 1.44 MB floppy image at `path`, never over an existing file.
// False when the image could not be made (its folder must exist unless createFolder is set).
bool createBlankImage(const std::string& path, bool createFolder);
