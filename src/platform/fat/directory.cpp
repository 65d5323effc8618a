/*
 * Translates between raw directory entries and the names, stamps and slot numbers the FAT code
 * uses. Lookups build on listedName, so a given name is compared with what an entry would list,
 * not with its padded fields. Entry pointers must reach a whole 32-byte entry, since no length is
 * passed along.
 */
#include "platform/fat/directory.h"

#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/dos_time.h"

namespace {

// Bytes DOS refuses in a name it creates.
bool allowedInName(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  // Bytes from 80h up pass. The dot is in the set, so "A.B.C" fails on its extension "B.C".
  for (char bad : std::string_view(" \"*+,./:;<=>?[\\]|")) {
    if (c == static_cast<uint8_t>(bad)) return false;
  }
  return true;
}

std::string_view normalised(std::string_view name) {
  if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return name;
}

}  // namespace

std::string listedName(const uint8_t* entry) {
  size_t nameLength = 8;
  while (nameLength > 0 && entry[nameLength - 1] == ' ') --nameLength;
  size_t extensionLength = 3;
  while (extensionLength > 0 && entry[8 + extensionLength - 1] == ' ') --extensionLength;
  std::string name(reinterpret_cast<const char*>(entry), nameLength);
  // Reverses the swap entryNameFields makes before storing, after the blanks are trimmed.
  if (nameLength > 0 && entry[0] == entryKanjiE5) name[0] = static_cast<char>(entryDeleted);
  if (extensionLength > 0) {
    name += '.';
    name.append(reinterpret_cast<const char*>(entry + 8), extensionLength);
  }
  return name;
}

std::optional<ShortName> entryNameFields(std::string_view name) {
  name = normalised(name);
  size_t dot = name.find('.');
  // Without a dot, find gives npos and the base is the whole name. ".TXT" has an empty base and is
  // refused.
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  ShortName fields;
  fields.fill(' ');
  for (size_t i = 0; i < base.size(); ++i) {
    if (!allowedInName(static_cast<uint8_t>(base[i]))) return std::nullopt;
    fields[i] = static_cast<uint8_t>(upperAscii(base[i]));
  }
  for (size_t i = 0; i < extension.size(); ++i) {
    if (!allowedInName(static_cast<uint8_t>(extension[i]))) return std::nullopt;
    fields[8 + i] = static_cast<uint8_t>(upperAscii(extension[i]));
  }
  // A first byte of E5h would mark the entry deleted. A given 05h was already refused as a control
  // character, so the stored 05h is unambiguous.
  if (fields[0] == entryDeleted) fields[0] = entryKanjiE5;
  return fields;
}

bool sameDosName(std::string_view given, std::string_view listed) {
  given = normalised(given);
  // "README." (7) against "README" (6) loses its dot; the size test also ensures back() has a
  // character to read.
  if (given.size() == listed.size() + 1 && given.back() == '.') given.remove_suffix(1);
  if (given.size() != listed.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (upperAscii(given[i]) != upperAscii(listed[i])) return false;
  }
  return true;
}

bool entryHasDosName(const uint8_t* entry, std::string_view given) {
  std::string_view name = normalised(given);
  // The listed name starts with the entry's first byte unless that is a blank.
  auto first = static_cast<char>(entry[0] == entryKanjiE5 ? entryDeleted : entry[0]);
  // An entry with a blank base lists from its dot or as nothing, so a blank first byte cannot rule
  // out a match.
  if (!name.empty() && first != ' ' && upperAscii(name.front()) != upperAscii(first)) return false;
  return sameDosName(given, listedName(entry));
}

bool isDotEntry(const uint8_t* entry) {
  return std::memcmp(entry, ".          ", dirNameBytes) == 0 ||
         std::memcmp(entry, "..         ", dirNameBytes) == 0;
}

uint8_t shortNameChecksum(const uint8_t* entry) {
  uint8_t sum = 0;
  for (size_t i = 0; i < dirNameBytes; ++i) {
    // Rotates the sum right by one bit, then adds the byte modulo 256: 41h becomes A0h, and adding
    // 42h gives E2h.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  }
  return sum;
}

FatStamp fatStampNow() {
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  DosDateTime now = dosDateTimeOf(clock.tv_sec);
  FatStamp stamp{now.date, now.time, 0};
  // The 10 ms units within the 2 seconds, where the date is the moment's own, not a limit's.
  std::tm local{};
  std::time_t seconds = clock.tv_sec;
  // tm_year counts from 1900, so this admits 1980 to 2107; otherwise tenMillis stays 0.
  if (localtime_r(&seconds, &local) && local.tm_year >= 80 && local.tm_year <= 80 + 127) {
    // At second 37 and 450 ms this is 100 + 45 = 145.
    stamp.tenMillis = static_cast<uint8_t>(local.tm_sec % 2 * 100 + clock.tv_nsec / 10000000);
  }
  return stamp;
}

void stampCreated(uint8_t* entry, const FatStamp& now) {
  entry[dirCreateTenMillis] = now.tenMillis;
  storeWord(entry + dirCreateTime, now.time);
  storeWord(entry + dirCreateDate, now.date);
  stampWritten(entry, now);
}

void stampWritten(uint8_t* entry, const FatStamp& now) {
  storeWord(entry + dirWriteTime, now.time);
  storeWord(entry + dirWriteDate, now.date);
  storeWord(entry + dirAccessDate, now.date);
}

uint32_t endMarkSlot(const std::vector<uint8_t>& directory) {
  uint32_t slots = static_cast<uint32_t>(directory.size() / dirEntryBytes);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    if (directory[size_t{slot} * dirEntryBytes] == entryEnd) return slot;
  }
  // In a full directory this is one past the last slot, so check it before indexing.
  return slots;
}
