#include "platform/drives/host_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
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

std::optional<uint32_t> storedOf(const char* bytes, ssize_t length) {
  if (length < 0) return std::nullopt;  // none, not kept by the filesystem, or not readable
  return parseDosAttrib(std::string_view(bytes, static_cast<size_t>(length)));
}

std::optional<uint32_t> readStored(int fd) {
  std::array<char, 256> buffer;
  return storedOf(buffer.data(), fgetxattr(fd, dosAttributeName, buffer.data(), buffer.size()));
}

}  // namespace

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
  std::array<char, 256> buffer;
  std::optional<uint32_t> stored =
      storedOf(buffer.data(), getxattr(path, dosAttributeName, buffer.data(), buffer.size()));
  return hostAttributes(status.st_mode, dotName, stored);
}

bool writeHostAttributes(int fd, bool dotName, uint16_t attributes) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::optional<uint32_t> stored = readStored(fd);
  uint32_t wanted = (stored ? (*stored & windowsOnlyBits) : 0) | (attributes & storedBits);
  // A file without the attribute already reads as archive only; one with it as its own bits.
  bool unchanged = stored ? (*stored & ~uint32_t{attrReadOnly}) == wanted : wanted == attrArchive;

  mode_t mode = status.st_mode & 07777;
  mode_t finalMode = (attributes & attrReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  bool wordStored = true;
  if (!unchanged) {
    // Writing a user attribute needs write permission: a read-only file gets the owner's write
    // bit back first, and loses it again below when it stays read-only.
    if ((mode & S_IWUSR) == 0 && fchmod(fd, mode | S_IWUSR) == 0) mode |= S_IWUSR;
    std::string text = formatDosAttrib(wanted);
    wordStored = fsetxattr(fd, dosAttributeName, text.data(), text.size(), 0) == 0;
  }
  if (mode != finalMode && fchmod(fd, finalMode) != 0) return false;

  // Success only when the file now reads back as asked (a dot file, for one, stays hidden).
  if (!wordStored || fstat(fd, &status) != 0) return false;
  constexpr uint32_t dosBits = attrReadOnly | storedBits;
  return hostAttributes(status.st_mode, dotName, readStored(fd)) == (attributes & dosBits);
}
