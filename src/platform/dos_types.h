#pragma once
// What the drives and the FAT code share with the DOS services without calling them: the
// attribute bits of a directory entry and the record of one file a search finds.

#include <cstdint>
#include <string>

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
};
