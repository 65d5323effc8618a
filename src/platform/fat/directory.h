#pragma once
// Entries of a FAT directory: 32 bytes each, the 8.3 name in bytes 0 to 10, the attribute byte
// at 0Bh, write time and date at 16h and 18h, first cluster at 1Ah, size at 1Ch.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr uint32_t dirEntryBytes = 32;
constexpr uint8_t entryEnd = 0x00;      // first byte of the first never-used entry
constexpr uint8_t entryDeleted = 0xE5;  // first byte of a deleted entry
constexpr uint8_t entryKanjiE5 = 0x05;  // stored for a name whose first byte really is E5h
constexpr uint8_t longNameAttributes = 0x0F;
constexpr uint8_t longNameLast = 0x40;  // ordinal bit of the last (first stored) long-name part

using ShortName = std::array<uint8_t, 11>;

inline uint16_t entryWord(const uint8_t* entry, size_t at) {
  return static_cast<uint16_t>(entry[at] | entry[at + 1] << 8);
}
inline uint32_t entryDword(const uint8_t* entry, size_t at) {
  return uint32_t{entryWord(entry, at)} | uint32_t{entryWord(entry, at + 2)} << 16;
}
inline void putEntryWord(uint8_t* entry, size_t at, uint16_t value) {
  entry[at] = static_cast<uint8_t>(value);
  entry[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void putEntryDword(uint8_t* entry, size_t at, uint32_t value) {
  putEntryWord(entry, at, static_cast<uint16_t>(value));
  putEntryWord(entry, at + 2, static_cast<uint16_t>(value >> 16));
}

inline uint8_t entryAttributes(const uint8_t* entry) { return entry[0x0B]; }
inline bool isLongNameEntry(const uint8_t* entry) {
  return (entry[0x0B] & 0x3F) == longNameAttributes;
}
inline uint16_t entryFirstCluster(const uint8_t* entry) { return entryWord(entry, 0x1A); }
inline uint32_t entrySize(const uint8_t* entry) { return entryDword(entry, 0x1C); }

// The name as DOS lists it: NAME.EXT from the two fields, trailing blanks trimmed, the dot only
// with an extension. A stored 05h stands for E5h. Other bytes are kept as they are.
std::string listedName(const uint8_t* entry);

// The two fields of a name that a new file may get: up to 8 and 3 characters of the DOS name
// set, lower case letters raised; a name ending in a dot has no extension. Empty when the name
// is not one DOS could create.
std::optional<ShortName> entryNameFields(std::string_view name);

// A name as the program passes it, compared with a listed name the way DOS compares: ASCII
// letters in either case, a leading "\" (the root) and a dot ending a name without extension
// ignored.
bool sameDosName(std::string_view given, std::string_view listed);

// The checksum that long-name parts carry of their short name.
uint8_t shortNameChecksum(const uint8_t* entry);

// Date and time as directory entries hold them.
struct FatStamp {
  uint16_t date = 0x21;  // 1980-01-01
  uint16_t time = 0;
};
FatStamp fatStampNow();
