#pragma once
// One drive letter's backend: the host folder seen as C: or a FAT image seen as A: to D:.
// Names reaching a drive are DOS paths without the drive letter: "NAME.EXT" in the current
// directory, "DOCS\GNOME\NAME.EXT" in a folder beneath it, "\NAME.EXT" in the root; each
// folder on the way named as a search of its parent lists it (its DOS name).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/dos_types.h"
#include "platform/drives/disk_index_rows.h"

// An open file of a drive.
class DriveFile {
 public:
  virtual ~DriveFile() = default;
  // Bytes moved, or -1. A short write means the disk is full.
  virtual int read(void* buffer, uint16_t count) = 0;
  virtual int write(const void* buffer, uint16_t count) = 0;
  virtual int32_t length() = 0;
  // 5700h, 5701h: the file's write date and time; a file being written gets the one set at its
  // close, in place of the moment of writing. Files without one refuse.
  virtual std::optional<DosDateTime> writeTime() { return std::nullopt; }
  virtual bool setWriteTime(DosDateTime /*stamp*/) { return false; }
  // Stores what is still buffered (the size of a written file) and flushes it to stable storage.
  virtual bool close() = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;
  // The disk check: opens the medium again (it may have been swapped). Empty when not ready.
  virtual std::optional<DiskFreeSpace> check() = 0;
  // The last disk check found the disk held by another program (it holds a lock on it).
  virtual bool heldByAnother() const { return false; }
  // Find first: the normal files matching the pattern ("*.*", "DOCS\*.TXT"), in the drive's
  // directory order, hidden and system ones where `attributes` asks for them; with
  // attrDirectory, also the folders of the pattern's folder that match it (attributes
  // attrDirectory, size 0), never "." and "..".
  virtual std::vector<FindEntry> find(std::string_view pattern, uint8_t attributes) = 0;
  // The folder of the last find's pattern could not be read (it is missing, no folder a search
  // enters, or the drive refused it): what it holds is not known.
  virtual bool folderUnreadable() const { return false; }
  // The names of every entry matching the pattern, files of every kind and folders, hidden ones
  // too, in no particular order: one look at the folder, nothing read of each entry.
  virtual std::vector<FolderName> listNames(std::string_view pattern) {
    std::vector<FolderName> names;
    for (FindEntry& entry : find(pattern, attrHidden | attrSystem | attrDirectory)) {
      names.push_back({std::move(entry.name), std::move(entry.longName)});
    }
    return names;
  }
  virtual std::unique_ptr<DriveFile> open(std::string_view name) = 0;
  virtual std::unique_ptr<DriveFile> create(std::string_view name) = 0;
  // Create unique file, under a name that no search shows and no DOS name stands for, in the
  // folder `name` gives ("" the current folder, "DOCS\GNOME\" one beneath it); `name`
  // receives that folder and the file's name. Drives without such names refuse.
  virtual std::unique_ptr<DriveFile> createTemporary(std::string& /*name*/) { return nullptr; }
  // Create new file with a long name: as create, but refused when any file already answers to
  // the name. `name` is the short name asked for and receives the one the file got. Drives that
  // keep no long names take the short name alone.
  virtual std::unique_ptr<DriveFile> createNewNamed(std::string& name, std::string_view) {
    return getAttributes(name) >= 0 ? nullptr : create(name);
  }
  // The directory entries a new file of these names takes.
  virtual uint16_t entriesForName(std::string_view /*shortName*/, std::string_view /*longName*/) {
    return 1;
  }
  // The entries a folder's directory still has behind its last one before it takes another
  // cluster. Drives without such directories have none.
  virtual uint16_t folderRoom(std::string_view /*folder*/) { return 0; }
  // The sub-folders of the current folder that a search of it leaves alone, with the files
  // beneath them. Drives without sub-folders have none.
  virtual FolderCensus subfolderCensus() { return {}; }
  // Make directory with a long name (7139h): refused when any entry of its folder answers to
  // the short name `name` asks for or to `longName`. `name` receives the path with the short
  // name the folder got. Drives without folders refuse.
  virtual bool makeFolder(std::string& /*name*/, std::string_view /*longName*/) { return false; }
  // Remove directory (3Ah): an empty folder only.
  virtual bool removeFolder(std::string_view /*name*/) { return false; }
  virtual bool remove(std::string_view name) = 0;
  virtual int getAttributes(std::string_view name) = 0;
  virtual bool setAttributes(std::string_view name, uint16_t attributes) = 0;
  // Gives the file `from` the name `to` in the same folder. Refused when any file answers to
  // `to`: a rename never replaces a file. Drives the system never renames on refuse.
  virtual bool rename(std::string_view /*from*/, std::string_view /*to*/) { return false; }
  // Writes the volume label into the root directory. Drives without one refuse.
  virtual bool writeVolumeLabel(std::string_view /*label*/) { return false; }
  // The disk reset: writes out what the drive still holds and lets go of its disk (and any lock
  // on it), so that other programs can use it until the drive is next called. Open files stay.
  virtual void resetDisk() {}
  // A pass over the disk (dosStartPass, dosCommitPass). Drives without a disk of their own
  // need none.
  virtual bool startPass() { return true; }
  virtual bool commitPass() { return true; }
  // The disk as the catalogue lists it: who it is and the files of its root, what was written to
  // it put on the disk first. Drives without a disk of their own list none.
  virtual std::optional<DiskListing> listing() { return std::nullopt; }
};

// The drive table: A: to D: (0 to 3). Set up once at start; tests replace entries.
void setDrive(uint8_t drive, std::unique_ptr<Drive> backend);
Drive* driveAt(uint8_t drive);
// Fills the table as the program starts: C: from the working directory and the configuration
// folder, A: to D: from the environment, the mtools configuration and the default image.
void setUpDrives();

// DOS wildcard match of a NAME.EXT against a pattern such as "*.*" (both upper case).
bool dosNameMatches(std::string_view pattern, std::string_view name);
