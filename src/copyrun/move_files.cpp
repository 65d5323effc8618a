#include "copyrun/move_files.h"

#include <cstring>
#include <string>

#include "catalogue/file_table.h"
#include "copyrun/copy_files.h"
#include "copyrun/destination_check.h"
#include "copyrun/run_state.h"
#include "frame/keys.h"
#include "frame/lifecycle.h"
#include "frame/options.h"
#include "options/main_screen.h"
#include "options/windows.h"
#include "screen/screen.h"

namespace {

void blank(int8_t row, int8_t column, int count) {
  for (int i = 0; i < count; ++i) putChar(' ', row, static_cast<int8_t>(column + i), 0);
}

// The two attribute bits a moved file gets: with them it passes both attribute masks.
uint8_t movedAttributes() {
  uint8_t bits = options.archiveMask == actionClear ? 0 : attrArchive;
  if (options.readOnlyMask == actionSet) bits |= attrReadOnly;
  return bits;
}

void addEntry(const FindEntry& found) {
  FileEntry& entry = fileTable[++fileCount];
  entry = FileEntry{};
  size_t dot = found.name.find('.');
  std::string name = found.name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : found.name.substr(dot + 1);
  std::memcpy(entry.name, name.data(), name.size() < 8 ? name.size() : 8);
  std::memcpy(entry.extension, extension.data(), extension.size() < 3 ? extension.size() : 3);
  entry.size = static_cast<int32_t>(found.size);
  entry.flags = options.filterMode == filterMasks ? 0 : flagTagged;
  entry.attributes = movedAttributes();
}

// A name for a file on its way into the source folder that no file there has.
std::string unusedSourceName() {
  for (int n = 0; n < 1000; ++n) {
    std::string name = driveLetter(currentDrive) + "DCMV" + std::to_string(n) + ".$$$";
    if (dosGetAttributes(name) < 0) return name;
  }
  return "";
}

uint16_t countDestinationFiles() {
  FindData find;
  uint16_t count = 0;
  for (bool found = dosFindFirst("*.*", 0, find); found; found = dosFindNext(find)) {
    if (count < 0xFFFF) ++count;
  }
  return count;
}

uint16_t moveAll() {
  tagListTop = 1;
  tagListCursor = 0;
  dosSelectDisk(options.destDrive);
  uint16_t count = countDestinationFiles();
  if (uint32_t{count} + fileCount > maxFiles) {
    putString("Moving the files would exceed Disk-Cram's maximum number of files     ", 20, 5,
              options.colorText);
    dosSelectDisk(currentDrive);
    restoreKeyLegend(true);
    return runOver;
  }
  putString("Moving...                                           File:      of     ", 19, 5,
            options.colorText);
  putString("File:                to                             Size:             ", 20, 5,
            options.colorText);
  putInt(static_cast<int16_t>(count), 19, 71, options.colorHighlight);

  FindData find;
  uint16_t counter = 0;
  bool anyFailed = false;
  for (bool found = dosFindFirst("*.*", 0, find); found && fileCount < maxFiles;
       found = dosFindNext(find)) {
    if (moveFileToSource(find.found, ++counter)) {
      addEntry(find.found);
    } else {
      anyFailed = true;  // the file stays on the destination; the next check finds it again
    }
  }
  dosSelectDisk(currentDrive);
  if (anyFailed) {
    putString("Error: Some files could not be moved; they stay on the destination.  ", 20, 5,
              options.colorHighlight);
    waitAtEscapeHint();  // the run goes on: the options screen stays hidden
    writeAbortHint();
    writeInsertDiskPrompt();
  }
  return checkDestination() == runOver ? runOver : 0;
}

}  // namespace

uint16_t handleFilesOnDestination() {
  putString("Files exist on the destination.  Should they be  eft or  oved?        ", 20, 5,
            options.colorText);
  putString("L", 20, 53, options.colorHighlight);
  putString("M", 20, 61, options.colorHighlight);
  for (;;) {
    Key key = readKey();
    if (key.extended) continue;
    if (key.code == keyEscape) {
      restoreKeyLegend(false);
      return runOver;
    }
    if (key.code == 'l') return 0;
    if (key.code == 'm') return moveAll();
  }
}

bool moveFileToSource(const FindEntry& found, uint16_t counter) {
  blank(20, 11, 14);
  blank(20, 29, 14);
  blank(20, 63, 10);
  putLong(static_cast<int32_t>(found.size), 20, 63, options.colorHighlight);
  putInt(static_cast<int16_t>(counter), 19, 63, options.colorHighlight);
  putString(driveLetter(options.destDrive).c_str(), 20, 11, options.colorHighlight);
  putString(driveLetter(currentDrive).c_str(), 20, 29, options.colorHighlight);
  putString(found.name.c_str(), 20, 13, options.colorHighlight);
  putString(found.name.c_str(), 20, 31, options.colorHighlight);

  // The destination is the current drive during the move.
  const std::string& from = found.name;
  std::string to = driveLetter(currentDrive) + found.name;
  // A source file of the same name is replaced, but only once the floppy's file is safely
  // across: the copy goes to a name of its own and takes the file's name last. A read-only
  // source file of that name fails the move before anything is touched.
  int existing = dosGetAttributes(to);
  if (existing >= 0 && (existing & attrReadOnly)) return false;
  std::string temporary = unusedSourceName();
  if (temporary.empty()) return false;
  uint32_t block = copyBufferBytes;
  if (clusterBytes != 0) {
    uint32_t rounded = (found.size + clusterBytes - 1) / clusterBytes * clusterBytes;
    if (rounded != 0 && rounded < block) block = rounded;
  }
  int word = dosGetAttributes(from);
  if (word >= 0) dosSetAttributes(from, static_cast<uint16_t>(word & ~attrReadOnly));
  auto keepOnFloppy = [&] {
    if (word >= 0) dosSetAttributes(from, static_cast<uint16_t>(word));
    return false;
  };
  if (!copyVerified(from, temporary, static_cast<uint16_t>(block))) return keepOnFloppy();
  if (!dosDelete(from)) {
    dosDelete(temporary);
    return keepOnFloppy();
  }
  if (!dosRename(temporary, to)) {
    // The floppy's file goes back from the verified copy; should even that fail, the copy
    // stays in the source folder under its temporary name.
    if (!copyVerified(temporary, from, static_cast<uint16_t>(block))) return false;
    dosDelete(temporary);
    return keepOnFloppy();
  }
  word = dosGetAttributes(to);
  if (word >= 0) {
    uint16_t bits = static_cast<uint16_t>(word & ~(attrReadOnly | attrArchive));
    dosSetAttributes(to, static_cast<uint16_t>(bits | movedAttributes()));
  }
  return true;
}
