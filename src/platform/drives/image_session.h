#pragma once
// A floppy image opened, locked and mounted: what a floppy drive holds from its first use to
// the disk reset, and each open file of it with it. The drive holds a shared flock on the
// image, an exclusive one from the first write on; closing the descriptor lets go of the lock.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/drives/image_medium.h"
#include "platform/drives/image_series.h"
#include "platform/fat/volume.h"

// Where a drive's image is and how it is opened.
struct FloppyImage {
  std::string path;                 // image file or block device; of a series, the image chosen
  ImagePattern series;              // numbered: the images of a series; invalid: no image at all
  std::string relativeTo;           // "/start/folder/": left out where an image inside it is
                                    // named to the user
  std::string homeFolder;           // "/home/me/": shown as "~/" where an image inside it is
                                    // named to the user
  uint32_t blankKilobytes = 1440;   // the standard floppy format of a blank disk created
  uint64_t offset = 0;              // where the volume starts in it
  bool blankWhenMissing = false;    // a missing image is a blank disk: created at the next check
  bool createFolder = false;        // ... and its folder with it
  bool exclusive = false;           // opened O_EXCL when it is a block device
  bool synchronous = false;         // opened O_SYNC
  bool noDelay = false;             // opened O_NDELAY
  bool longNames = true;            // new files keep their host names (VFAT long names)
};

// What the FAT code reads and writes through, put in front of the opened image: the tests' faulty
// disks. The medium it returns lives no longer than the image it is given.
using MediumFilter = std::function<std::unique_ptr<Medium>(Medium& image)>;

class ImageSession {
 public:
  ImageSession() = default;
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;
  ~ImageSession();

  // What the FAT code reads and writes through.
  Medium& fatMedium() { return filtered ? *filtered : *medium; }
  // The path names the file this session has open, unchanged: same device, inode and mode (a
  // write bit taken away makes a write-protected floppy).
  bool stillAt(const std::string& imagePath) const;
  // The exclusive lock, taken before the first write. Linux lets go of the shared lock when the
  // exclusive one cannot be had; the session is then of no more use.
  bool lockForWriting();
  // Reads the volume anew from the medium: another program may have written the image since.
  bool remount();
  // Puts on the disk what was written and not yet synced.
  void syncWritten();

  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  bool blockDevice = false;
  bool canWrite = false;  // opened for writing, and not a write-protected floppy
  std::unique_ptr<ImageMedium> medium;
  std::unique_ptr<Medium> filtered;
  std::unique_ptr<FatVolume> volume;
};

// Opens the image for reading and, unless `forWriting` is false or the image is write-protected,
// for writing, with a shared lock (the exclusive one comes with the first write), and mounts it.
// Empty when the image cannot be opened, is locked by another program or holds no FAT volume.
std::shared_ptr<ImageSession> openImage(const FloppyImage& image, bool forWriting,
                                        std::shared_ptr<WriteLog> log,
                                        const MediumFilter& filter);
// The image open at `fd` for reading and writing and locked exclusively, as a blank image comes
// from its making, mounted. The session takes the descriptor (closed when it cannot be mounted).
std::shared_ptr<ImageSession> takeOverImage(const FloppyImage& image, int fd,
                                            std::shared_ptr<WriteLog> log,
                                            const MediumFilter& filter);
