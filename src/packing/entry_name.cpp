#include "packing/entry_name.h"

#include <cstring>

#include "catalogue/file_table.h"
#include "screen/screen.h"

// Bounded reads: the fields are written only by the scan and the move, but a missing NUL must
// not make the name run on into the next fields.
std::string shownEntryName(const FileEntry& entry) {
  std::string shown(entry.name, strnlen(entry.name, sizeof entry.name));
  shown += '.';
  shown.append(entry.extension, strnlen(entry.extension, sizeof entry.extension));
  return shown;
}

void putEntryName(const FileEntry& entry, int8_t row, int8_t column, uint8_t fg) {
  putString(shownEntryName(entry).c_str(), row, column, fg);
}
