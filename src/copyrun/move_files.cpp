#include "copyrun/move_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "copyrun/copy_files.h"
#include "copyrun/destination_check.h"
#include "copyrun/progress_rows.h"
#include "copyrun/run_screen.h"
#include "platform/cp437.h"
#include "platform/unicode.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// The two attribute bits a moved file gets: with them it passes both attribute masks.
uint8_t movedAttributes() {
  uint8_t bits = options.archiveMask == actionClear ? 0 : attrArchive;
  if (options.readOnlyMask == actionSet) bits |= attrReadOnly;
  return bits;
}

// The entry of a moved file, under the DOS name the source folder shows it by.
void addEntry(const FindEntry& found, const std::string& dosName) {
  FileEntry& entry = fileTable[++fileCount];
  entry = FileEntry{};
  setEntryName(entry, dosName);
  entry.size = static_cast<int32_t>(found.size);
  entry.flags = options.filterMode == filterMasks ? 0 : flagTagged;
  entry.attributes = movedAttributes();
}

// A floppy file keeps its place when the host name (UTF-8) it would get is taken in the
// source: by a file of the folder (under that name, in any case, long names too, or as an
// alias) or by an entry of the table.
bool nameTakenInSource(const std::string& name) {
  if (dosGetAttributes(driveLetter(currentDrive) + name) >= 0) return true;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (sameNameIgnoringCase(dosNameInUtf8(entryPath(fileTable[file])), name)) return true;
  }
  return false;
}

// The host name a floppy file comes to the folder under: its long name, else its DOS name, in
// UTF-8 either way.
std::string hostNameFor(const FindEntry& found) {
  return found.longName.empty() ? found.name : found.longName;
}

// Gives the verified copy its host name: the floppy's long name, or its DOS name where the
// folder cannot hold the long one. The name it got, or "" (the copy is deleted again).
std::string renameIntoPlace(const std::string& temporary, const FindEntry& found) {
  std::string folder = driveLetter(currentDrive);
  std::string host = hostNameFor(found);
  if (dosRename(temporary, folder + host)) return host;
  std::string plain = dosNameInUtf8(found.name);
  if (host != plain && dosGetAttributes(folder + host) < 0 && !nameTakenInSource(plain) &&
      dosRename(temporary, folder + plain)) {
    return plain;
  }
  dosDelete(temporary);
  return "";
}

// Copies the floppy's file `from` to a hidden file of its own in the source folder and reads it
// back; the name of that file, or "" when the copy failed (nothing of it is left).
std::string copyToTemporary(const std::string& from, uint16_t block) {
  int source = dosOpen(from);
  if (source < 0) return "";
  std::string temporary = driveLetter(currentDrive);
  int target = dosCreateTemporary(temporary);
  if (target < 0) {
    dosClose(source);
    return "";
  }
  return copyVerified(source, from, target, temporary, block) ? temporary : "";
}

// The files of the destination in the order the search returns them.
std::vector<FindEntry> destinationFiles() {
  std::vector<FindEntry> files;
  FindData find;
  for (bool found = dosFindFirst("*.*", 0, find); found; found = dosFindNext(find)) {
    files.push_back(find.found);
  }
  return files;
}

// A floppy file whose DOS name is its own name (no long name, or one that differs only in
// case): the source folder shows it under that name, never under an alias.
bool hasPlainName(const FindEntry& found) {
  return found.longName.empty() || sameNameIgnoringCase(found.longName, dosNameInUtf8(found.name));
}

// The order of moving: the plainly named files first, then the long-named ones, each group in
// the search's order. The folder gives a long name the first free alias; moved first, it could
// take one that a real file of the disk bears (LONGFI~1.TXT beside "longfile name.txt", which
// the disk shows as LONGFI~2.TXT), and that file could then not come in.
std::vector<size_t> movingOrder(const std::vector<FindEntry>& files) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(),
                        [&files](size_t i) { return hasPlainName(files[i]); });
  return order;
}

uint16_t moveAll() {
  resetRunTagListView();
  dosSelectDisk(options.destDrive);
  std::vector<FindEntry> files = destinationFiles();
  if (files.size() + fileCount > maxFiles) {
    writeMessageRow(20, "Moving the files would exceed Disk-Cram's maximum number of files", 70,
                    options.colorText);
    dosSelectDisk(currentDrive);
    restoreRunScreen(true);
    return runOver;
  }
  writeProgressRows("Moving...", static_cast<uint16_t>(files.size()));

  // Each file keeps its number in the search's order on the counter, and the table takes the
  // moved files in that order too, whichever of them was moved first.
  std::vector<std::optional<std::string>> movedAs(files.size());
  bool anyFailed = false;
  for (size_t i : movingOrder(files)) {
    std::string dosName;
    if (moveFileToSource(files[i], static_cast<uint16_t>(i + 1), dosName)) {
      movedAs[i] = dosName;
    } else {
      anyFailed = true;  // the file stays on the destination; the next check finds it again
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (movedAs[i]) addEntry(files[i], *movedAs[i]);
  }
  dosSelectDisk(currentDrive);
  dosFlushKeyboard();  // no key was read while moving: what was typed meanwhile is dropped
  if (anyFailed) {
    writeMessageRow(20, "Error: Some files could not be moved; they stay on the destination.", 69,
                    options.colorHighlight);
    waitAtEscapeHint();  // the run goes on: the options screen stays hidden
    writeAbortHint();
    writeInsertDiskPrompt();
  }
  return checkDestination() == runOver ? runOver : 0;
}

}  // namespace

uint16_t handleFilesOnDestination() {
  writeMessageRow(20, "Files exist on the destination.  Should they be  eft or  oved?", 70,
                  options.colorText);
  putString("L", 20, 53, options.colorHighlight);
  putString("M", 20, 61, options.colorHighlight);
  for (;;) {
    Key key = readKey();
    if (key.extended) continue;
    if (key.code == keyEscape) {
      restoreRunScreen(false);
      return runOver;
    }
    if (key.code == 'l') return 0;
    if (key.code == 'm') return moveAll();
  }
}

bool moveFileToSource(const FindEntry& found, uint16_t counter, std::string& dosName) {
  showProgressFile(counter, options.destDrive, currentDrive, found.name,
                   static_cast<int32_t>(found.size), 10);

  // The destination is the current drive during the move. Nothing is ever replaced, and at
  // every moment the file is on the floppy, in the source folder under its own name, or both:
  // the copy goes to a hidden file, takes its own name only where no file has it, and the
  // floppy's file is deleted last.
  const std::string& from = found.name;
  if (nameTakenInSource(hostNameFor(found))) return false;
  uint32_t block = copyBufferBytes;
  if (clusterBytes != 0) {
    uint32_t rounded = (found.size + clusterBytes - 1) / clusterBytes * clusterBytes;
    if (rounded != 0 && rounded < block) block = rounded;
  }
  std::string temporary = copyToTemporary(from, static_cast<uint16_t>(block));
  if (temporary.empty()) return false;
  std::string host = renameIntoPlace(temporary, found);
  if (host.empty()) return false;  // a name the source folder cannot hold, or taken meanwhile
  std::string to = driveLetter(currentDrive) + host;
  int word = dosGetAttributes(from);
  bool readOnly = word >= 0 && (word & attrReadOnly);
  if (readOnly) dosSetAttributes(from, static_cast<uint16_t>(word & ~attrReadOnly));
  if (!dosDelete(from) && dosGetAttributes(from) >= 0) {
    // Still on the floppy: it stays there alone, as it was.
    if (readOnly) dosSetAttributes(from, static_cast<uint16_t>(word));
    dosDelete(to);
    return false;
  }
  word = dosGetAttributes(to);
  if (word >= 0) {
    uint16_t bits = static_cast<uint16_t>(word & ~(attrReadOnly | attrArchive));
    dosSetAttributes(to, static_cast<uint16_t>(bits | movedAttributes()));
  }
  // The folder gives the file an alias of its own, never one the table holds.
  if (!dosGetShortName(to, dosName)) dosName = found.name;
  return true;
}
