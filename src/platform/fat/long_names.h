#pragma once
// VFAT long names: how a host name (UTF-8) is kept beside a file's short entry, and read back.
// A long name is stored as UTF-16 in parts of 13 units, each part a 32-byte entry standing
// directly before the short entry, the last part first; every part carries the checksum of the
// short name and its number (40h on the last one).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"

constexpr size_t longNameUnitsPerEntry = 13;
constexpr size_t longNameMostUnits = 255;

// How a file's host name goes onto the floppy beside its short name NAME.EXT.
struct NameOnDisk {
  enum class Form : uint8_t {
    shortOnly,  // the host name is the short name itself, or cannot be kept
    caseFlags,  // an 8.3 name in lower case: the short entry and its case bits (byte 0Ch)
    longName,   // long-name entries before the short entry
  };
  Form form = Form::shortOnly;
  uint8_t caseFlags = 0;  // bit 3: the name in lower case, bit 4: the extension
  std::u16string units;   // the long name, for Form::longName
  // Directory entries the file takes: the short entry and its long-name parts.
  size_t entries() const {
    return 1 + (form == Form::longName
                    ? (units.size() + longNameUnitsPerEntry - 1) / longNameUnitsPerEntry
                    : 0);
  }
};
constexpr uint8_t caseLowerName = 0x08;
constexpr uint8_t caseLowerExtension = 0x10;

// A host name a long name can hold: valid UTF-8 of 1 to 255 UTF-16 units, none of the
// characters FAT long names forbid (control characters, \ / : * ? " < > |), no trailing dot or
// space.
bool keepsAsLongName(std::string_view hostName);
// The form for a host name beside the short name it is shown under (NAME.EXT, upper case, in
// code page 437). The case bits hold only names of ASCII characters: readers lower-case other
// letters under them each their own way.
NameOnDisk nameOnDisk(std::string_view shortName, std::string_view hostName);
// The name a short entry without long-name parts stands for on Linux, in UTF-8: its bytes of
// code page 437 as their characters, the parts its case bits mark in lower case. Empty when
// that is the listed name itself (ASCII, no case bit).
std::string shortNameInUtf8(std::string_view listedName, uint8_t caseFlags);

// The long-name parts for `units`, in the order they are stored (the last part first).
std::vector<std::array<uint8_t, 32>> longNameParts(const std::u16string& units, uint8_t checksum);
// The long name stored before the short entry at `slot` of a directory; nothing when there is
// none, or when its parts are damaged (a wrong checksum or number, a part missing, a name that is
// no valid UTF-16).
std::optional<std::u16string> longNameBefore(const uint8_t* entries, uint32_t slot);
// The long-name parts among the first `slots` entries of a directory (up to its end mark) that
// no short entry claims: a part is a short entry's when it stands in the unbroken run before it,
// numbered from 1 up to the part marked last, each with the short name's checksum. The others
// are what a cut leaves (a name begun whose short entry never came, or parts of another name
// before a short entry), and no reader shows them; their slots in order.
std::vector<uint32_t> orphanedNameParts(const uint8_t* entries, uint32_t slots);
