#include "catalogue/filter.h"

#include <cstring>

#include "catalogue/file_table.h"
#include "settings/options.h"
#include "platform/dos.h"

namespace {

// One mask part against one entry field, position by position. A "*" ends the comparison with a
// match, a "?" accepts a character or the field's end, the mask part's end matches only the
// field's end. Positions past the field's storage count as ended.
bool partMatches(const char* mask, const char* field, int fieldSize) {
  for (int position = 0; position < fieldSize; ++position) {
    bool fieldEnded = std::memchr(field, '\0', static_cast<size_t>(position) + 1) != nullptr;
    char wanted = mask[position];
    if (wanted == '*') return true;
    if (wanted == '\0') return fieldEnded;
    if (wanted == '?') continue;
    if (fieldEnded || field[position] != wanted) return false;
  }
  return true;
}

bool bitAgrees(uint8_t maskCode, bool bitSet) {
  if (maskCode == actionSet) return bitSet;
  if (maskCode == actionClear) return !bitSet;
  return true;
}

}  // namespace

bool matchesFileMask(uint16_t file) {
  // A copy that is sure to end: the stored mask may come from a damaged configuration file.
  char name[sizeof options.fileMask + 1] = {};
  std::memcpy(name, options.fileMask, sizeof options.fileMask);
  const char* extension = "";
  if (char* dot = std::strrchr(name, '.')) {
    *dot = '\0';
    extension = dot + 1;
  }
  const FileEntry& entry = fileTable[file];
  return partMatches(name, entry.name, sizeof entry.name) &&
         partMatches(extension, entry.extension, sizeof entry.extension);
}

bool passesAttributeMasks(uint16_t file) {
  uint8_t attributes = fileTable[file].attributes;
  return bitAgrees(options.readOnlyMask, (attributes & attrReadOnly) != 0) &&
         bitAgrees(options.archiveMask, (attributes & attrArchive) != 0);
}

bool isChosenByFilter(uint16_t file) {
  if (options.filterMode == filterTags) return (fileTable[file].flags & flagTagged) != 0;
  return matchesFileMask(file) && passesAttributeMasks(file);
}

bool isCandidate(uint16_t file) {
  return (fileTable[file].flags & flagHeld) == 0 && isChosenByFilter(file);
}
