#include "packing/entry_name.h"

#include <cstring>

#include "catalogue/file_table.h"
#include "screen/screen.h"

void putEntryName(const FileEntry& entry, int8_t row, int8_t column, uint8_t fg) {
  // Bounded copies: the fields are written only by the scan and the move, but a missing NUL
  // must not make the writer run on into the next fields.
  char name[sizeof entry.name + 1] = {};
  char extension[sizeof entry.extension + 1] = {};
  std::memcpy(name, entry.name, sizeof entry.name);
  std::memcpy(extension, entry.extension, sizeof entry.extension);
  int8_t dot = static_cast<int8_t>(column + static_cast<int8_t>(std::strlen(name)));
  putString(name, row, column, fg);
  putChar('.', row, dot, fg);
  putString(extension, row, static_cast<int8_t>(dot + 1), fg);
}
