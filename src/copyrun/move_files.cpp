#include "copyrun/move_files.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
void addEntry(const FindEntry& found, const std::string& hostName, const std::string& dosName) {
  FileEntry& entry = fileTable[++fileCount];
  entry = FileEntry{};
  setEntryName(entry, dosName);
  if (hostName != dosName) entry.hostName = hostName;
  entry.size = static_cast<int32_t>(found.size);
  entry.flags = options.filterMode == filterMasks ? 0 : flagTagged;
  entry.attributes = movedAttributes();
}

// The names the source folder holds, from one listing of its names (the DOS names and host
// names of its files and folders, in any case), and the names of the table's entries: a floppy
// file whose host name is one of them keeps its place, so that nothing is ever replaced.
class TakenNames {
 public:
  TakenNames() {
    for (const FolderName& listed : dosListNames(driveLetter(currentDrive) + "*.*")) {
      take(dosNameInUtf8(listed.name));
      if (!listed.longName.empty()) take(listed.longName);
    }
    for (uint16_t file = 1; file <= fileCount; ++file) {
      take(dosNameInUtf8(entryPath(fileTable[file])));
    }
  }
  // Names in UTF-8, compared in upper case of every alphabet.
  bool has(const std::string& name) const { return names.count(upperCasedName(name)) != 0; }
  void take(const std::string& name) { names.insert(upperCasedName(name)); }

 private:
  std::unordered_set<std::string> names;
};

// The host name a floppy file comes to the folder under: its long name, else its DOS name (a
// DOS name of code page 437 bytes has its UTF-8 form as its long name).
const std::string& hostNameFor(const FindEntry& found) {
  return found.longName.empty() ? found.name : found.longName;
}

// Gives the copy its host name: the floppy's long name, or its DOS name where the folder cannot
// hold the long one. The name it got, or "" (the copy is deleted again). The folder refuses a
// name a file took meanwhile: nothing is replaced.
std::string renameIntoPlace(const std::string& temporary, const FindEntry& found,
                            TakenNames& taken) {
  std::string folder = driveLetter(currentDrive);
  const std::string& host = hostNameFor(found);
  if (dosRename(temporary, folder + host)) {
    taken.take(host);
    return host;
  }
  std::string plain = dosNameInUtf8(found.name);
  if (host != plain && dosGetAttributes(folder + host) < 0 && !taken.has(plain) &&
      dosRename(temporary, folder + plain)) {
    taken.take(plain);
    return plain;
  }
  dosDelete(temporary);
  return "";
}

// Copies the floppy's file to a hidden file of its own in the source folder; the name of that
// file, or "" when the copy failed (nothing of it is left).
std::string copyToTemporary(const FindEntry& found) {
  int source = dosOpen(found.name);
  if (source < 0) return "";
  std::string temporary = driveLetter(currentDrive);
  int target = dosCreateTemporary(temporary);
  if (target < 0) {
    dosClose(source);
    return "";
  }
  uint32_t block = copyBufferBytes;
  if (clusterBytes != 0) {
    uint32_t rounded = (found.size + clusterBytes - 1) / clusterBytes * clusterBytes;
    if (rounded != 0 && rounded < block) block = rounded;
  }
  bool copied = copyOpenFile(source, target, static_cast<uint16_t>(block), found.size);
  carryFileDate(source, target);
  dosClose(source);
  copied = dosClose(target) && copied;
  if (copied) return temporary;
  dosDelete(temporary);
  return "";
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

std::vector<size_t> searchOrder(size_t count) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  return order;
}

// The order the files' data lies in on the disk: one sweep reads them all.
std::vector<size_t> diskOrder(const std::vector<FindEntry>& files) {
  std::vector<size_t> order = searchOrder(files.size());
  std::stable_sort(order.begin(), order.end(), [&files](size_t a, size_t b) {
    return files[a].firstCluster < files[b].firstCluster;
  });
  return order;
}

// A floppy file whose DOS name is its own name (no long name, or one that differs only in
// case): the source folder shows it under that name, never under an alias.
bool hasPlainName(const FindEntry& found) {
  return found.longName.empty() || sameNameIgnoringCase(found.longName, dosNameInUtf8(found.name));
}

// The order names are claimed in: the plainly named files first, then the long-named ones,
// each group in the search's order. The folder gives a long name the first free alias; claimed
// first, it could take one that a real file of the disk bears (LONGFI~1.TXT beside "longfile
// name.txt", which the disk shows as LONGFI~2.TXT), and that file could then not come in.
std::vector<size_t> claimingOrder(const std::vector<FindEntry>& files) {
  std::vector<size_t> order = searchOrder(files.size());
  std::stable_partition(order.begin(), order.end(),
                        [&files](size_t i) { return hasPlainName(files[i]); });
  return order;
}

// Moves the floppy's files into the source folder, the destination the current drive. At every
// moment each file is on the floppy, in the folder under its own name, or both: the data goes
// to hidden files, read in the order it lies on the disk; each takes its own name only where no
// file has it; and only then do the files leave the floppy, in one pass. The host name each file
// got, or "" for a file that stays on the floppy. `complete` is false when the floppy's pass
// could not be put on the disk: the files are in the folder, and may still be on the floppy.
std::vector<std::string> moveFiles(const std::vector<FindEntry>& files, bool& complete) {
  std::vector<std::string> placed(files.size());
  complete = true;
  // Without a pass nothing could leave the floppy: nothing is moved.
  // The counter shows each file's number in the search's order.
  auto showMoving = [&files](size_t i) {
    showProgressFile(static_cast<uint16_t>(i + 1), options.destDrive, currentDrive,
                     files[i].name, static_cast<int32_t>(files[i].size), 10);
  };
  const std::vector<size_t> order = diskOrder(files);
  // The row names the first file at once: the pass and the folder's search come before its data.
  if (!order.empty()) showMoving(order.front());
  if (!dosStartPass(options.destDrive)) return placed;
  TakenNames taken;
  std::vector<std::string> temporary(files.size());
  for (size_t i : order) {
    showMoving(i);
    if (!taken.has(hostNameFor(files[i]))) temporary[i] = copyToTemporary(files[i]);
  }
  for (size_t i : claimingOrder(files)) {
    if (!temporary[i].empty()) placed[i] = renameIntoPlace(temporary[i], files[i], taken);
  }
  std::string folder = driveLetter(currentDrive);
  for (size_t i = 0; i < files.size(); ++i) {
    if (placed[i].empty()) continue;
    const std::string& from = files[i].name;
    int word = dosGetAttributes(from);
    if (word >= 0 && (word & attrReadOnly)) {
      dosSetAttributes(from, static_cast<uint16_t>(word & ~attrReadOnly));
    }
    if (!dosDelete(from)) {
      // It stays on the floppy alone, as it was.
      if (word >= 0) dosSetAttributes(from, static_cast<uint16_t>(word));
      dosDelete(folder + placed[i]);
      placed[i].clear();
    }
  }
  complete = dosCommitPass(options.destDrive);
  bool anyLeft = std::any_of(placed.begin(), placed.end(),
                             [](const std::string& host) { return !host.empty(); });
  if (complete && anyLeft) dosCatalogueDisk(options.destDrive, {});
  for (const std::string& host : placed) {
    if (host.empty()) continue;
    int word = dosGetAttributes(folder + host);
    if (word < 0) continue;
    uint16_t bits = static_cast<uint16_t>(word & ~(attrReadOnly | attrArchive));
    dosSetAttributes(folder + host, static_cast<uint16_t>(bits | movedAttributes()));
  }
  return placed;
}

// The DOS names the source folder shows its files by, by their host names, from one listing of
// its names: the folder gives a moved file an alias of its own, never one the table holds.
std::unordered_map<std::string, std::string> dosNamesInSource() {
  std::unordered_map<std::string, std::string> names;
  for (FolderName& listed : dosListNames(driveLetter(currentDrive) + "*.*")) {
    std::string host = listed.longName.empty() ? listed.name : std::move(listed.longName);
    names.emplace(std::move(host), std::move(listed.name));
  }
  return names;
}

FilesHandled moveAll() {
  resetRunTagListView();
  dosSelectDisk(options.destDrive);
  std::vector<FindEntry> files = destinationFiles();
  if (files.size() + fileCount > maxFiles) {
    writeMessageRow(lowerMessageRow,
                    "Moving the files would exceed Disk-Cram's maximum number of files", 70,
                    options.colorText);
    dosSelectDisk(currentDrive);
    restoreRunScreen(true);
    return FilesHandled::ended;
  }
  writeProgressRows("Moving...", static_cast<uint16_t>(files.size()));
  bool complete = true;
  std::vector<std::string> placed = moveFiles(files, complete);
  dosSelectDisk(currentDrive);
  dosFlushKeyboard();  // no key was read while moving: what was typed meanwhile is dropped

  // The table takes the moved files in the search's order, whichever of them was moved first.
  std::unordered_map<std::string, std::string> dosNames = dosNamesInSource();
  bool anyFailed = !complete;
  for (size_t i = 0; i < files.size(); ++i) {
    if (placed[i].empty()) {
      anyFailed = true;  // the file stays on the destination; the next check finds it again
      continue;
    }
    auto shown = dosNames.find(placed[i]);
    addEntry(files[i], placed[i], shown == dosNames.end() ? files[i].name : shown->second);
  }
  if (anyFailed) {
    writeMessageRow(lowerMessageRow,
                    "Error: Some files could not be moved; they stay on the destination.", 69,
                    options.colorHighlight);
    waitAtEscapeHint();  // the run goes on: the options screen stays hidden
    writeAbortHint();
    writeInsertDiskPrompt();
  }
  return FilesHandled::moved;
}

}  // namespace

FilesHandled handleFilesOnDestination() {
  writeMessageRow(lowerMessageRow, "Files exist on the destination.  Should they be  eft or  oved?",
                  70, options.colorText);
  putString("L", lowerMessageRow, 53, options.colorHighlight);
  putString("M", lowerMessageRow, 61, options.colorHighlight);
  for (;;) {
    Key key = readKey();
    if (key.extended) continue;
    if (key.code == keyEscape) {
      restoreRunScreen(false);
      return FilesHandled::ended;
    }
    if (key.code == 'l') return FilesHandled::left;
    if (key.code == 'm') return moveAll();
  }
}
