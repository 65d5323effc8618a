#pragma once
// What the drives and the FAT code share with the DOS services without calling them: the
// attribute bits of a directory entry, the record of one file a search finds, what a disk check
// finds, the sum of a file written, and how a drive is named.

#include <cstdint>
#include <string>
#include <vector>

// Attribute bits of the DOS directory entry.
constexpr uint8_t attrReadOnly = 0x01;
constexpr uint8_t attrHidden = 0x02;
constexpr uint8_t attrSystem = 0x04;
constexpr uint8_t attrVolumeLabel = 0x08;
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t attrArchive = 0x20;

// One entry that find first/next returned, as the disk transfer area holds it.
struct FindEntry {
  uint8_t attributes = 0;
  uint32_t size = 0;
  std::string name;  // NAME.EXT, no dot without an extension
  std::string longName;  // the file's own name where it is not the DOS name itself (a host
                         // name, a long name on a floppy, a short name of code page 437
                         // bytes), in UTF-8; empty otherwise
  uint32_t firstCluster = 0;  // where a FAT disk keeps its data: its first cluster; 0 for an
                              // empty file and on drives without clusters
};

// The folders directly in a host folder that a search of it leaves alone, and the non-empty
// files beneath them: what a search of the whole tree would enter. Hidden (dot) folders, links
// to folders, folders of other file systems and folders holding a drive's images are not.
struct FolderCensus {
  uint32_t folders = 0;
  uint32_t files = 0;
};

// One name a folder holds, as a listing of names alone finds it: nothing read of the entry
// itself (no attributes, no size).
struct FolderName {
  std::string name;      // as FindEntry::name
  std::string longName;  // as FindEntry::longName
};

// A disk as its check finds it: what DOS's "get disk free space" (36h) returns, with what the
// floppy drives tell beside it.
struct DiskFreeSpace {
  uint16_t sectorsPerCluster = 0xFFFF;  // AX; FFFFh when the drive is invalid or not ready
  uint16_t freeClusters = 0;            // BX
  uint16_t bytesPerSector = 0;          // CX
  uint16_t totalClusters = 0;           // DX
  uint8_t mediaByte = 0;                // F8h for a fixed disk
  bool damaged = false;                 // the volume's chains are damaged: never to be written
  uint16_t rootEntries = 0xFFFF;        // entries of the root directory; FFFFh: no limit
  uint16_t freeRootEntries = 0xFFFF;    // root entries a new file can take; FFFFh: no limit
  uint16_t neverUsedRootEntries = 0xFFFF;  // of them, never used: where a new label can go
  bool hasLabel = false;                // the root directory holds a volume label
  std::vector<uint16_t> freeRootRuns;   // lengths of the runs of free root entries, in order:
                                        // the last is the never-used end when there is one
  std::string imageName;                // the floppy image or device as the user named it;
                                        // empty for a folder
  uint16_t seriesNumber = 0;            // the image's number in its numbered series; 0: none
};

// The SHA-256 of a file a pass just wrote, as the verify pass read it back, for the catalogue.
struct WrittenSum {
  std::string dosName;  // its DOS path, DOCS\\NAME.EXT, as the program holds it (code page 437)
  std::string sha256;   // lower-case hex
};

// "A:" for drive 0: how DOS paths name a drive.
inline std::string driveLetter(uint8_t drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

// The DOS path of `name` in the folder `folder` ("" for the current folder): FOLDER\NAME.
inline std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}
