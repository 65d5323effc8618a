/*
 * Holds the four drive backends in a table that owns them, and matches DOS wildcards by bringing
 * pattern and name to the same 11-byte form. A drive number above 3 is ignored when setting and
 * gives null when asked for, as does an empty slot.
 */
#include <array>

#include "platform/ascii.h"
#include "platform/drives/drive.h"

namespace {

std::array<std::unique_ptr<Drive>, 4> drives;

// A NAME.EXT as the 11 bytes of a directory entry: name padded to 8, extension to 3; a '*'
// stands for '?' up to the end of its field.
std::array<char, 11> fcbName(std::string_view text) {
  std::array<char, 11> fields;
  fields.fill(' ');
  size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto fill = [&fields](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        // What follows the star in its field is dropped: "A*B.C" gives A, seven '?', then C and
        // two blanks.
        for (size_t j = i; j < width; ++j) fields[start + j] = '?';
        return;
      }
      char c = part[i];
      fields[start + i] = upperAscii(c);
    }
  };
  fill(name, 0, 8);
  fill(extension, 8, 3);
  return fields;
}

}  // namespace

void setDrive(uint8_t drive, std::unique_ptr<Drive> backend) {
  if (drive < drives.size()) drives[drive] = std::move(backend);
}

Drive* driveAt(uint8_t drive) { return drive < drives.size() ? drives[drive].get() : nullptr; }

bool dosNameMatches(std::string_view pattern, std::string_view name) {
  std::array<char, 11> wanted = fcbName(pattern);
  std::array<char, 11> found = fcbName(name);
  for (size_t i = 0; i < wanted.size(); ++i) {
    // A '?' accepts the padding blank too, so "*.*" also matches a name without an extension.
    if (wanted[i] != '?' && wanted[i] != found[i]) return false;
  }
  return true;
}
