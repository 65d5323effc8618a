#include "platform/drives/host_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/dos_types.h"

namespace {

// The bits kept in user.DOSATTRIB by this drive; read-only is the mode's.
constexpr uint32_t storedBits = attrHidden | attrSystem | attrArchive;
// Bits of Samba's word above the DOS byte (sparse, not content indexed, ...): kept as they are.
constexpr uint32_t windowsOnlyBits = ~uint32_t{0xFF};
// Samba's validity flag of the attribute word in versions 3 to 5.
constexpr uint32_t sambaAttributeValid = 0x01;

uint32_t littleEndian(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::optional<uint32_t> parseHex(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : text.substr(2)) {
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// Samba's NDR layout: the hex text with its NUL, a 16-bit version at the next even offset, the
// same number again as the union's level, then the version's record at a multiple of 4.
std::optional<uint32_t> parseSambaBinary(std::string_view value, size_t afterText) {
  size_t at = (afterText + 1) & ~size_t{1};
  if (at + 4 > value.size()) return std::nullopt;
  uint32_t version = littleEndian(value, at, 2);
  if (littleEndian(value, at + 2, 2) != version) return std::nullopt;
  at = (at + 4 + 3) & ~size_t{3};
  size_t attributeAt = at;
  bool flagged = false;
  switch (version) {
    case 1:  // attrib first
      break;
    case 2:  // flags, attrib
      attributeAt = at + 4;
      break;
    case 3:
    case 4:
    case 5:  // valid_flags, attrib
      attributeAt = at + 4;
      flagged = true;
      break;
    default:
      return std::nullopt;
  }
  if (attributeAt + 4 > value.size()) return std::nullopt;
  if (flagged && (littleEndian(value, at, 4) & sambaAttributeValid) == 0) return std::nullopt;
  return littleEndian(value, attributeAt, 4);
}

// One extended attribute of a file, read by `get` (getxattr of a path, fgetxattr of a
// descriptor); nothing when there is none, the filesystem keeps none, or it cannot be read.
template <typename Get>
std::optional<std::string> attributeValue(Get get, const char* name) {
  std::array<char, 256> buffer;
  ssize_t length = get(name, buffer.data(), buffer.size());
  if (length < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(length));
}

// What the two attributes of this drive hold.
struct Stored {
  std::optional<uint32_t> word;          // user.DOSATTRIB
  std::optional<ContentStamp> cleared;   // user.diskcram.archive-cleared
};

// Reading a file's attributes needs the mark only while the word says the bit is clear;
// changing them needs it always, to remove one left behind.
template <typename Get>
Stored readStored(Get get, bool markAlways = false) {
  Stored stored;
  if (std::optional<std::string> value = attributeValue(get, dosAttributeName)) {
    stored.word = parseDosAttrib(*value);
  }
  if (markAlways || (stored.word && !(*stored.word & attrArchive))) {
    if (std::optional<std::string> value = attributeValue(get, archiveClearedName)) {
      stored.cleared = parseContentStamp(*value);
    }
  }
  return stored;
}

auto pathReader(const char* path) {
  return [path](const char* name, char* buffer, size_t size) {
    return getxattr(path, name, buffer, size);
  };
}

auto descriptorReader(int fd) {
  return [fd](const char* name, char* buffer, size_t size) {
    return fgetxattr(fd, name, buffer, size);
  };
}

// Digits only, the whole text, within int64_t.
std::optional<int64_t> parseDigits(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

ContentStamp contentStampOf(const struct stat& status) {
  return {static_cast<int64_t>(status.st_mtim.tv_sec), static_cast<int64_t>(status.st_mtim.tv_nsec),
          static_cast<int64_t>(status.st_size)};
}

std::string formatContentStamp(const ContentStamp& stamp) {
  std::array<char, 64> text;
  int length = std::snprintf(text.data(), text.size(), "%lld.%09lld %lld",
                             static_cast<long long>(stamp.seconds),
                             static_cast<long long>(stamp.nanoseconds),
                             static_cast<long long>(stamp.size));
  return std::string(text.data(), static_cast<size_t>(length));
}

std::optional<ContentStamp> parseContentStamp(std::string_view value) {
  size_t dot = value.find('.');
  size_t space = value.find(' ');
  if (dot == std::string_view::npos || space == std::string_view::npos || space != dot + 10) {
    return std::nullopt;
  }
  // The seconds may be negative: a file may be dated before 1970.
  std::string_view seconds = value.substr(0, dot);
  bool negative = !seconds.empty() && seconds[0] == '-';
  std::optional<int64_t> whole = parseDigits(negative ? seconds.substr(1) : seconds);
  std::optional<int64_t> fraction = parseDigits(value.substr(dot + 1, 9));
  std::optional<int64_t> size = parseDigits(value.substr(space + 1));
  if (!whole || !fraction || !size) return std::nullopt;
  return ContentStamp{negative ? -*whole : *whole, *fraction, *size};
}

std::optional<uint32_t> storedAfterWrites(std::optional<uint32_t> stored,
                                          std::optional<ContentStamp> cleared,
                                          const ContentStamp& now) {
  bool writtenSince = cleared && *cleared != now;
  if (stored && !(*stored & attrArchive) && writtenSince) return *stored | attrArchive;
  return stored;
}

std::optional<uint32_t> parseDosAttrib(std::string_view value) {
  size_t nul = value.find('\0');
  if (nul == std::string_view::npos || nul + 1 == value.size()) {
    return parseHex(value.substr(0, nul));
  }
  return parseSambaBinary(value, nul + 1);
}

std::string formatDosAttrib(uint32_t attributes) {
  std::array<char, 16> text;
  int length = std::snprintf(text.data(), text.size(), "0x%x", attributes);
  return std::string(text.data(), static_cast<size_t>(length));
}

uint8_t hostAttributes(mode_t mode, bool dotName, std::optional<uint32_t> stored) {
  uint32_t attributes = stored ? (*stored & storedBits) : attrArchive;
  if ((mode & S_IWUSR) == 0) attributes |= attrReadOnly;
  if (dotName) attributes |= attrHidden;
  return static_cast<uint8_t>(attributes);
}

int readHostAttributes(const char* path, bool dotName) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return readHostAttributes(path, status, dotName);
}

uint8_t readHostAttributes(const char* path, const struct stat& status, bool dotName) {
  Stored stored = readStored(pathReader(path));
  return hostAttributes(status.st_mode, dotName,
                        storedAfterWrites(stored.word, stored.cleared, contentStampOf(status)));
}

bool writeHostAttributes(int fd, bool dotName, uint16_t attributes) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  Stored stored = readStored(descriptorReader(fd), true);
  ContentStamp now = contentStampOf(status);
  uint32_t wanted =
      (stored.word ? (*stored.word & windowsOnlyBits) : 0) | (attributes & storedBits);
  // A file without the attribute already reads as archive only; one with it as its own bits.
  // (The word as stored: one that reads as set only through a write since the clearing is
  // written anew.)
  bool wordUnchanged =
      stored.word ? (*stored.word & ~uint32_t{attrReadOnly}) == wanted : wanted == attrArchive;
  // A clearing marks the file as it is now, also where the word says clear already.
  bool clearing = (wanted & attrArchive) == 0;
  bool markUnchanged = clearing ? stored.cleared == now : !stored.cleared;

  mode_t mode = status.st_mode & 07777;
  mode_t finalMode = (attributes & attrReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  bool stores = true;
  if (!wordUnchanged || !markUnchanged) {
    // Writing a user attribute needs write permission: a read-only file gets the owner's write
    // bit back first, and loses it again below when it stays read-only.
    if ((mode & S_IWUSR) == 0 && fchmod(fd, mode | S_IWUSR) == 0) mode |= S_IWUSR;
    if (clearing && !markUnchanged) {
      // The mark first: without it the cleared bit would never come back at a write.
      std::string mark = formatContentStamp(now);
      stores = fsetxattr(fd, archiveClearedName, mark.data(), mark.size(), 0) == 0;
    } else if (!markUnchanged) {
      // A mark left behind could set the bit again after another program cleared it.
      stores = fremovexattr(fd, archiveClearedName) == 0 || errno == ENODATA;
    }
    if (stores && !wordUnchanged) {
      std::string text = formatDosAttrib(wanted);
      stores = fsetxattr(fd, dosAttributeName, text.data(), text.size(), 0) == 0;
    }
  }
  if (mode != finalMode && fchmod(fd, finalMode) != 0) return false;

  // Success only when the file now reads back as asked (a dot file, for one, stays hidden).
  if (!stores || fstat(fd, &status) != 0) return false;
  Stored after = readStored(descriptorReader(fd));
  constexpr uint32_t dosBits = attrReadOnly | storedBits;
  return hostAttributes(status.st_mode, dotName,
                        storedAfterWrites(after.word, after.cleared, contentStampOf(status))) ==
         (attributes & dosBits);
}
