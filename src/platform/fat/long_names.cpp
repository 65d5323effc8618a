#include "platform/fat/long_names.h"

#include "platform/cp437.h"
#include "platform/fat/directory.h"
#include "platform/unicode.h"

namespace {

// Where the 13 units of a part stand: 5 from byte 1, 6 from byte 0Eh, 2 from byte 1Ch.
constexpr size_t unitOffsets[longNameUnitsPerEntry] = {1,    3,    5,    7,    9,    0x0E, 0x10,
                                                       0x12, 0x14, 0x16, 0x18, 0x1C, 0x1E};
constexpr uint8_t partNumberMask = 0x3F;
constexpr uint32_t mostNameParts =
    (longNameMostUnits + longNameUnitsPerEntry - 1) / longNameUnitsPerEntry;
constexpr size_t ldirType = 0x0C;

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A part of an 8.3 name in one case: its case bit, or nothing when it mixes both cases.
std::optional<bool> lowerCasePart(std::string_view part) {
  // A part without letters, or an empty one, counts as not lower case and so sets no case bit.
  bool lower = false;
  bool upper = false;
  for (char c : part) {
    lower = lower || isLower(c);
    upper = upper || isUpper(c);
  }
  if (lower && upper) return std::nullopt;
  return lower;
}

}  // namespace

bool keepsAsLongName(std::string_view hostName) {
  if (hostName.empty() || hostName.back() == '.' || hostName.back() == ' ') return false;
  if (hostName == "." || hostName == "..") return false;
  for (char c : hostName) {
    // UTF-8 bytes from 80h up would be negative where char is signed, and would fail the 20h test.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  std::optional<std::u16string> units = utf16Of(hostName);
  return units && units->size() <= longNameMostUnits;
}

NameOnDisk nameOnDisk(std::string_view shortName, std::string_view hostName) {
  NameOnDisk disk;
  std::string shown = dosNameInUtf8(shortName);
  if (hostName == shown || !keepsAsLongName(hostName)) return disk;
  if (isAscii(hostName) && sameNameIgnoringCase(hostName, shown)) {
    // The same 8.3 name in other case: where each part is in one case, the case bits hold it.
    size_t dot = hostName.find('.');
    std::optional<bool> base = lowerCasePart(hostName.substr(0, dot));
    std::optional<bool> extension =
        lowerCasePart(dot == std::string_view::npos ? "" : hostName.substr(dot + 1));
    // readme.TXT gives 08h and readme.txt gives 18h; ReadMe.txt mixes cases in its base and goes
    // on to a long name.
    if (base && extension) {
      disk.form = NameOnDisk::Form::caseFlags;
      disk.caseFlags = static_cast<uint8_t>((*base ? caseLowerName : 0) |
                                            (*extension ? caseLowerExtension : 0));
      return disk;
    }
  }
  disk.form = NameOnDisk::Form::longName;
  disk.units = *utf16Of(hostName);
  return disk;
}

std::string shortNameInUtf8(std::string_view listedName, uint8_t caseFlags) {
  caseFlags &= caseLowerName | caseLowerExtension;
  if (isAscii(listedName) && caseFlags == 0) return "";
  std::string name;
  size_t dot = listedName.find('.');
  for (size_t i = 0; i < listedName.size(); ++i) {
    auto byte = static_cast<uint8_t>(listedName[i]);
    char32_t point = byte < 0x80 ? byte : cp437ToUnicode(byte);
    bool inExtension = dot != std::string_view::npos && i > dot;
    if (caseFlags & (inExtension ? caseLowerExtension : caseLowerName)) point = lowerCaseOf(point);
    appendUtf8(name, point);
  }
  // A case bit over a part without letters changes nothing, as in 123 with bit 3 set, and the
  // result is empty then too.
  return name == listedName ? "" : name;
}

std::vector<std::array<uint8_t, 32>> longNameParts(const std::u16string& units, uint8_t checksum) {
  size_t count = (units.size() + longNameUnitsPerEntry - 1) / longNameUnitsPerEntry;
  std::vector<std::array<uint8_t, 32>> parts(count);
  for (size_t number = 1; number <= count; ++number) {
    // Part 1 goes last, next to the short entry. With 14 units there are two parts: parts[0] has
    // ordinal 42h and the one remaining unit, parts[1] has ordinal 01h and the first 13.
    std::array<uint8_t, 32>& part = parts[count - number];
    part.fill(0);
    part[ldirOrdinal] = static_cast<uint8_t>(number | (number == count ? longNameLast : 0));
    part[dirAttributes] = longNameAttributes;
    part[ldirType] = 0;
    part[ldirChecksum] = checksum;
    for (size_t k = 0; k < longNameUnitsPerEntry; ++k) {
      size_t at = (number - 1) * longNameUnitsPerEntry + k;
      // The name ends with a 0000h unit where it leaves room, and FFFFh fills the rest.
      uint16_t unit = at < units.size() ? units[at] : at == units.size() ? 0x0000 : 0xFFFF;
      storeWord(part.data() + unitOffsets[k], unit);
    }
  }
  return parts;
}

std::optional<std::u16string> longNameBefore(const uint8_t* entries, uint32_t slot) {
  const uint8_t* shortEntry = entries + size_t{slot} * dirEntryBytes;
  uint8_t checksum = shortNameChecksum(shortEntry);
  std::u16string units;
  for (uint32_t number = 1; number <= mostNameParts; ++number) {
    if (number > slot) return std::nullopt;
    const uint8_t* part = entries + size_t{slot - number} * dirEntryBytes;
    if (part[0] == entryDeleted || part[0] == entryEnd || !isLongNameEntry(part)) {
      return std::nullopt;
    }
    if ((part[ldirOrdinal] & partNumberMask) != number || part[ldirChecksum] != checksum ||
        loadWord(part + dirFirstCluster) != 0) {
      return std::nullopt;
    }
    bool ended = false;
    for (size_t offset : unitOffsets) {
      uint16_t unit = loadWord(part + offset);
      // Past the name's NUL only padding: anything else means a name with a NUL inside it,
      // which no reader gives back whole.
      if (ended && unit != 0xFFFF && unit != 0x0000) return std::nullopt;
      if (ended) continue;
      if (unit == 0x0000) {
        ended = true;
        continue;
      }
      units += static_cast<char16_t>(unit);
    }
    if (part[ldirOrdinal] & longNameLast) {
      if (units.empty() || units.size() > longNameMostUnits || !utf8Of(units)) return std::nullopt;
      return units;
    }
    if (ended) return std::nullopt;  // the name ended in a part that is not the last
  }
  return std::nullopt;
}

std::vector<uint32_t> orphanedNameParts(const uint8_t* entries, uint32_t slots) {
  std::vector<uint32_t> orphans;
  uint32_t runStart = 0;  // the first part of the run of parts before `slot`
  for (uint32_t slot = 0; slot <= slots; ++slot) {
    const uint8_t* entry = entries + size_t{slot} * dirEntryBytes;
    bool ended = slot == slots || entry[0] == entryEnd;
    if (!ended && entry[0] != entryDeleted && isLongNameEntry(entry)) continue;
    // The parts the short entry here claims, counted back from it.
    uint32_t claimed = 0;
    if (!ended && entry[0] != entryDeleted) {
      uint8_t checksum = shortNameChecksum(entry);
      for (uint32_t number = 1; number <= mostNameParts && slot - number + 1 > runStart;
           ++number) {
        const uint8_t* part = entries + size_t{slot - number} * dirEntryBytes;
        if ((part[ldirOrdinal] & partNumberMask) != number || part[ldirChecksum] != checksum) break;
        if (part[ldirOrdinal] & longNameLast) {
          claimed = number;
          break;
        }
      }
    }
    for (uint32_t at = runStart; at < slot - claimed; ++at) orphans.push_back(at);
    if (ended) break;
    runStart = slot + 1;
  }
  return orphans;
}
