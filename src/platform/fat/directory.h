#pragma once
// Entries of a FAT directory: 32 bytes each, their fields where on_disk.h puts them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fat/on_disk.h"

constexpr uint32_t dirEntryBytes = 32;
constexpr uint8_t entryEnd = 0x00;      // first byte of the first never-used entry
constexpr uint8_t entryDeleted = 0xE5;  // first byte of a deleted entry
constexpr uint8_t entryKanjiE5 = 0x05;  // stored for a name whose first byte really is E5h
constexpr uint8_t longNameAttributes = 0x0F;
constexpr uint8_t longNameLast = 0x40;  // ordinal bit of the last (first stored) long-name part

using ShortName = std::array<uint8_t, 11>;

inline uint8_t entryAttributes(const uint8_t* entry) { return entry[dirAttributes]; }
inline bool isLongNameEntry(const uint8_t* entry) {
  return (entry[dirAttributes] & 0x3F) == longNameAttributes;
}
inline uint16_t entryFirstCluster(const uint8_t* entry) { return loadWord(entry + dirFirstCluster); }
inline uint32_t entrySize(const uint8_t* entry) { return loadDword(entry + dirFileSize); }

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
// The same against an entry's name fields; most entries are told apart by their first byte,
// without listing their names.
bool entryHasDosName(const uint8_t* entry, std::string_view given);

// The first never-used slot of a directory's entries (readers stop there); their count when
// there is none.
uint32_t endMarkSlot(const std::vector<uint8_t>& directory);

// "." and "..": a sub-directory's entries for itself and its parent.
bool isDotEntry(const uint8_t* entry);

// The checksum that long-name parts carry of their short name.
uint8_t shortNameChecksum(const uint8_t* entry);

// Date and time as directory entries hold them.
struct FatStamp {
  uint16_t date = 0x21;     // 1980-01-01
  uint16_t time = 0;        // in 2-second steps
  uint8_t tenMillis = 0;    // 0 to 199: 10 ms units within the 2 seconds (creation time only)
};
FatStamp fatStampNow();

// A new entry's dates as mcopy and Windows write them: created, written and accessed now.
void stampCreated(uint8_t* entry, const FatStamp& now);
// An entry's file written now: its write date and time and its access date.
void stampWritten(uint8_t* entry, const FatStamp& now);
