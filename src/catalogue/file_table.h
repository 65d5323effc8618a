#pragma once
// The catalogue of source files the program may copy: slots 1 to fileCount, slot 0 scratch.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

struct FileEntry {
  char name[9];         // 1 to 8 characters, upper case, NUL-terminated
  char extension[4];    // 0 to 3 characters, NUL-terminated
  int32_t size;         // bytes; never 0 for a scanned entry
  uint16_t clusters;    // size in clusters of the current run's destination
  uint8_t flags;        // bit 7 the tag, bit 0 the placed mark, bits 1 and 2 marks of a run
  uint8_t attributes;   // bit 0 read-only, bit 5 archive
  uint8_t rootEntries;  // directory entries its copy takes in its folder on the run's
                        // destination (the short entry and its long-name parts); 0 counts as 1
  std::string hostName; // its name in the source folder, bytes as the folder holds them, where
                        // that is not the DOS name (a long or lower-case name); empty otherwise
  uint16_t folder = 0;  // the folder it is in: its index in sourceFolders (0 the start folder)
};

// A folder of the source tree that holds files of the table, or folders that do.
struct SourceFolder {
  uint16_t parent = 0;   // its index in sourceFolders (the start folder's own is 0)
  std::string dosName;   // its DOS name in its parent; empty for the start folder
  std::string hostName;  // its name in its parent, bytes as the parent holds them
  std::string dosPath;   // from the start folder: "DOCS\GNOME"; empty for the start folder
  std::string hostPath;  // from the start folder: "docs/gnome"; empty for the start folder
  // On the run's destination, as its disk check found it (the start folder is the disk's root):
  enum class OnDisk : uint8_t {
    toMake,   // the disk has no entry of its name: the copy makes it
    there,    // the disk holds a folder that answers to its name: new files go into it
    blocked,  // a file of the disk, or a folder above it, keeps its files off the disk
  };
  OnDisk onDisk = OnDisk::toMake;
  uint8_t entries = 1;   // the entries it takes in its parent when made (short and long name)
  uint16_t room = 0;     // there: the entries its directory has behind its last one
  std::string diskPath;  // there, or once made: its DOS path on the disk, "" for the root
};
// The start folder first, then each folder before those beneath it.
extern std::vector<SourceFolder> sourceFolders;

constexpr int fileTableSlots = 10000;
constexpr uint16_t maxFiles = 9999;
constexpr uint8_t flagTagged = 0x80;
constexpr uint8_t flagPlaced = 0x01;
// The run's destination already holds a file of the entry's name: the entry is no candidate of
// that run, so that nothing on the disk is replaced.
constexpr uint8_t flagHeld = 0x02;
// The entry's file was no longer in the source directory when the run came to copy it.
constexpr uint8_t flagGone = 0x04;

extern FileEntry fileTable[fileTableSlots];
extern uint16_t fileCount;

// What the scan found in the source and left out of the table: the non-empty files past its
// last slot, and the sub-folders with the non-empty files beneath them. A scan of the tree
// enters those folders and counts instead the folders it could not read and the files whose
// folder's DOS path is longer than DOS takes.
struct ScanLeftOut {
  uint32_t filesNotRead = 0;
  FolderCensus folders;
  uint32_t foldersNotReadable = 0;
  uint32_t filesTooDeep = 0;
};
extern ScanLeftOut scanLeftOut;

// The entry's name and extension from a DOS name NAME.EXT (NAME without an extension), cut to
// 8 and 3 characters.
void setEntryName(FileEntry& entry, std::string_view dosName);
// The DOS path of an entry: NAME.EXT, or NAME for an entry without extension.
std::string entryPath(const FileEntry& entry);
// The paths of an entry from the start folder, through its folder: its DOS path
// ("DOCS\GNOME\CHANGE~1.GZ") and its host path ("docs/gnome/changelog.Debian.gz").
std::string sourcePathOf(const FileEntry& entry);
std::string hostPathOf(const FileEntry& entry);
// What row 22 shows of an entry: its host path where it is in a sub-folder, else its host name
// where that is not its DOS name (empty where it is).
std::string shownHostName(const FileEntry& entry);

// Sets every entry's clusters for clusters of `bytesPerCluster` bytes. A count that does not fit
// in 16 bits is stored as FFFFh, which is larger than any capacity, so such a file is never
// placed.
void setClusterCounts(uint16_t bytesPerCluster);

// Fills the table from the current directory of the current drive, and scanLeftOut; the start
// folder is the only folder.
void scanSourceFiles();
// Clears the marks and attributes of every slot, for a scan to fill the table anew.
void clearTableSlots();
// An entry of the table for a file a search found in the folder of index `folder`.
void fillEntry(FileEntry& entry, const FindEntry& found, uint16_t folder);
// From the state find first left: the non-empty files it finds, and the table filled with them.
uint32_t countFiles(FindData find);
void readSourceFiles(FindData find);
