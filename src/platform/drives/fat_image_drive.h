#pragma once
// A floppy drive A: to D: on Linux: a FAT12/16 image file or a floppy block device, read and
// written through platform/fat.
//
// The first call opens the image, locks it and reads its boot sector, FAT and directories; the
// drive keeps it so until the disk reset (dosResetDisk, at the end of a copy run), which writes
// out what is still unsynced and lets go of it, so that other programs (mtools) can use it
// between runs. Each call first makes sure that the path still names the same file (device,
// inode and mode), and opens it anew where it does not: a swapped image is seen at once. The
// disk check reads the volume anew (another program may have written it since; a floppy drive
// is opened again), except while a file of it is open; an open file keeps its image open until
// it is closed. The drive holds a flock on the image: an exclusive one from the check of an
// image it can write (or else its first write) on, a shared one while it only reads; an image
// locked by someone else is not ready, and the check says it is held by another. A read-only
// image is a write-protected floppy: reads work, every write fails. So is an image whose FAT
// chains are damaged (cross-linked, looped, cut short): the disk check reports it as damaged. A
// missing image that stands for a blank disk is measured as one and made at the first write, so
// that a run that writes nothing leaves no image behind.
//
// A blank disk still to be made is the drive's from its check to the disk reset by a claim file
// beside it (image_claims.h); the image is made locked. So another instance of the program that
// checks it is told it is in use, as for a locked image, and plans nothing onto it. The check
// removes what killed instances left beside the drive's images: blank images half made, claims.
//
// A drive may have a numbered series of images instead of one. Its disk check keeps the image
// it chose while that still exists (or is still to be made), can be written, holds no file and
// is neither locked nor claimed by another program; otherwise it chooses afresh the
// lowest-numbered image of the series that is missing (a blank disk) or holds no file, and that
// no other program has locked or claimed. Everything between two checks goes to the chosen
// image, which the drive holds locked for writing from its check (or its making) on. So a
// series fills one image per copy run, and two instances fill one series side by side.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives/drive.h"
#include "platform/drives/image_session.h"

// An image a drive wrote to, and what it holds now.
struct ImageHeld {
  std::string name;     // as the user named it
  bool readable = false;
  uint32_t files = 0;   // files of the root directory, hidden ones too
  uint64_t bytes = 0;   // their sizes added up
  VolumeRepair repaired;  // what the drive's writes freed there that a cut had left
};

class FatImageDrive : public Drive {
 public:
  explicit FatImageDrive(FloppyImage image, MediumFilter filter = nullptr);
  ~FatImageDrive() override;

  std::optional<DiskFreeSpace> check() override;
  bool heldByAnother() const override { return lockRefused; }
  std::vector<FindEntry> find(std::string_view pattern, uint8_t attributes) override;
  std::unique_ptr<DriveFile> open(std::string_view name) override;
  std::unique_ptr<DriveFile> create(std::string_view name) override;
  std::unique_ptr<DriveFile> createNewNamed(std::string& name, std::string_view longName) override;
  uint16_t entriesForName(std::string_view shortName, std::string_view longName) override;
  uint16_t folderRoom(std::string_view folder) override;
  bool folderUnreadable() const override { return lastFindUnreadable; }
  bool makeFolder(std::string& name, std::string_view longName) override;
  bool removeFolder(std::string_view name) override;
  bool remove(std::string_view name) override;
  int getAttributes(std::string_view name) override;
  bool setAttributes(std::string_view name, uint16_t attributes) override;
  bool writeVolumeLabel(std::string_view label) override;
  void resetDisk() override;
  bool startPass() override;
  bool commitPass() override;
  std::optional<DiskListing> listing() override;

  // The images this drive wrote to since it was made, in the order first written.
  std::vector<ImageHeld> imagesWritten();

 private:
  // The image held, or opened and mounted when none is held or the path names another file now;
  // for writing, locked exclusively. Empty when not ready or (for writing) write-protected.
  std::shared_ptr<ImageSession> session(bool forWriting);
  // Syncs what was written and lets go of the image held; open files keep theirs.
  void letGo();
  // What the held volume's writes repaired, into the log, before the volume goes.
  void noteRepairs();
  // The image of this check: the one image (a blank disk to come when missing), or one of the
  // series.
  bool chooseImage();
  bool chooseFromSeries();
  // The blank disk of floppy.path is this drive's: claimed now, or already. False when another
  // program has claimed it or it is no longer missing.
  bool claimBlank();
  void releaseClaim();
  std::optional<DiskFreeSpace> measure();
  // What a blank disk still to be made holds, read from memory; written, it is made.
  std::shared_ptr<ImageSession> blankDisk();

  FloppyImage floppy;
  MediumFilter filter;
  std::shared_ptr<ImageSession> held;
  std::shared_ptr<WriteLog> written;
  unsigned seriesNumber = 0;  // of a series, the number of the image chosen
  bool lockRefused = false;   // the last check found the image locked by another program
  // The pass started (startPass) and neither committed nor dropped yet: none; one for a blank
  // disk still to be made, begun on its volume when the first write makes it; or one begun on
  // the held volume, whose writes no other volume takes.
  enum class Pass : uint8_t { none, atFirstWrite, begun };
  Pass pass = Pass::none;
  bool blankToCome = false;   // the image chosen is missing: a blank disk, made at the first write
  std::string claim;          // the claim file of the blank disk this drive holds, until the reset
  std::shared_ptr<ImageSession> blank;  // that disk in memory, while it is to come
  std::string labelAtCheck;   // the volume label the last check found, in UTF-8
  bool lastFindUnreadable = false;  // the last find's folder could not be read
};

// The image as the user is shown it: its path from the start folder when inside it, else with ~
// for the home folder when inside that, else as it stands.
std::string imageName(const FloppyImage& image);
