#include "copyrun/move_files.h"

#include <algorithm>
#include <optional>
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

// A folder of the floppy whose files a Move brings back, and the folder of the source tree
// they come into.
struct FloppyFolder {
  std::string path;            // its DOS path on the floppy, "" for the root
  size_t parent = 0;           // an earlier folder of the list
  std::string hostName;        // the name it comes to the source tree under
  std::string hostPath;        // its DOS path in the source folder, once found or made
  bool reached = false;        // the source tree has that folder now
};

// A file of the floppy and the folder it is in.
struct FloppyFile {
  FindEntry found;
  size_t folder = 0;  // in the list of FloppyFolders
  std::string path() const;
};

std::vector<FloppyFolder> floppyFolders;

std::string FloppyFile::path() const { return inFolder(floppyFolders[folder].path, found.name); }

// The entry of a moved file, under the DOS name the source folder shows it by, in its folder of
// the source tree (added to the table of folders where the scan did not find it).
uint16_t sourceFolderOf(size_t folder);

void addEntry(const FloppyFile& file, const std::string& hostName, const std::string& dosName) {
  const FindEntry& found = file.found;
  FileEntry& entry = fileTable[++fileCount];
  entry = FileEntry{};
  setEntryName(entry, dosName);
  if (hostName != dosName) entry.hostName = hostName;
  entry.folder = sourceFolderOf(file.folder);
  entry.size = static_cast<int32_t>(found.size);
  entry.flags = options.filterMode == filterMasks ? 0 : flagTagged;
  entry.attributes = movedAttributes();
}

// The names the source folder holds, from one listing of its names (the DOS names and host
// names of its files and folders, in any case), and the names of the table's entries: a floppy
// file whose host name is one of them keeps its place, so that nothing is ever replaced.
class TakenNames {
 public:
  // Of the source folder `hostPath` (a DOS path from the start folder).
  explicit TakenNames(const std::string& hostPath) {
    for (const FolderName& listed :
         dosListNames(driveLetter(currentDrive) + inFolder(hostPath, "*.*"))) {
      take(dosNameInUtf8(listed.name));
      if (!listed.longName.empty()) take(listed.longName);
    }
    for (uint16_t file = 1; file <= fileCount; ++file) {
      if (sourceFolders[fileTable[file].folder].dosPath == hostPath) {
        take(dosNameInUtf8(entryPath(fileTable[file])));
      }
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
std::string renameIntoPlace(const std::string& temporary, const FloppyFile& file,
                            TakenNames& taken) {
  const FindEntry& found = file.found;
  std::string folder =
      driveLetter(currentDrive) + inFolder(floppyFolders[file.folder].hostPath, "");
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
std::string copyToTemporary(const FloppyFile& file) {
  const FindEntry& found = file.found;
  int source = dosOpen(file.path());
  if (source < 0) return "";
  std::string temporary =
      driveLetter(currentDrive) + inFolder(floppyFolders[file.folder].hostPath, "");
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

// The files of the destination in the order the search returns them: with /s, a folder's
// files, then its sub-folders' the same way, each folder as the search lists them.
std::vector<FloppyFile> destinationFiles() {
  std::vector<FloppyFile> files;
  floppyFolders.assign(1, FloppyFolder{});
  floppyFolders[0].reached = true;
  auto walk = [&files](auto&& self, size_t folder) -> void {
    const std::string pattern = inFolder(floppyFolders[folder].path, "*.*");
    FindData find;
    for (bool found = dosFindFirst(pattern, 0, find); found; found = dosFindNext(find)) {
      files.push_back({find.found, folder});
    }
    if (!options.includeSubfolders) return;
    std::vector<FindEntry> subfolders;
    for (bool found = dosFindFirst(pattern, attrDirectory, find); found;
         found = dosFindNext(find)) {
      if (find.found.attributes & attrDirectory) subfolders.push_back(find.found);
    }
    for (const FindEntry& sub : subfolders) {
      floppyFolders.push_back({inFolder(floppyFolders[folder].path, sub.name), folder,
                               sub.longName.empty() ? dosNameInUtf8(sub.name) : sub.longName, "",
                               false});
      self(self, floppyFolders.size() - 1);
    }
  };
  walk(walk, 0);
  return files;
}

// The source tree's folder for a floppy folder: a folder there that answers to its name in any
// case, else one made; none where an entry of another kind has its name (its files stay on
// the floppy). Every step goes through the host drive, which follows no link.
bool reachSourceFolder(size_t index) {
  FloppyFolder& folder = floppyFolders[index];
  if (folder.reached) return !folder.hostPath.empty() || index == 0;
  folder.reached = true;
  FloppyFolder& parent = floppyFolders[folder.parent];
  if (!reachSourceFolder(folder.parent)) return false;
  std::string in = driveLetter(currentDrive) + inFolder(parent.hostPath, "*.*");
  FindData find;
  for (bool found = dosFindFirst(in, attrHidden | attrSystem | attrDirectory, find); found;
       found = dosFindNext(find)) {
    const FindEntry& entry = find.found;
    std::string host = entry.longName.empty() ? dosNameInUtf8(entry.name) : entry.longName;
    if (!sameNameIgnoringCase(host, folder.hostName)) continue;
    if (!(entry.attributes & attrDirectory)) return false;
    folder.hostPath = inFolder(parent.hostPath, entry.name);
    return true;
  }
  std::string made = driveLetter(currentDrive) +
                     inFolder(parent.hostPath, floppyFolders[index].path.substr(
                                                   floppyFolders[index].path.rfind('\\') + 1));
  if (!dosMakeFolder(made, folder.hostName)) return false;
  folder.hostPath = made.substr(driveLetter(currentDrive).size());
  return true;
}

uint16_t sourceFolderOf(size_t index) {
  const FloppyFolder& folder = floppyFolders[index];
  if (index == 0) return 0;
  for (size_t known = 1; known < sourceFolders.size(); ++known) {
    if (sourceFolders[known].dosPath == folder.hostPath) return static_cast<uint16_t>(known);
  }
  uint16_t parent = sourceFolderOf(folder.parent);
  SourceFolder added;
  added.parent = parent;
  added.dosName = folder.hostPath.substr(folder.hostPath.rfind('\\') + 1);
  added.hostName = folder.hostName;
  added.dosPath = folder.hostPath;
  const std::string& above = sourceFolders[parent].hostPath;
  added.hostPath = above.empty() ? folder.hostName : above + "/" + folder.hostName;
  sourceFolders.push_back(std::move(added));
  return static_cast<uint16_t>(sourceFolders.size() - 1);
}

std::vector<size_t> searchOrder(size_t count) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  return order;
}

// The order the files' data lies in on the disk: one sweep reads them all.
std::vector<size_t> diskOrder(const std::vector<FloppyFile>& files) {
  std::vector<size_t> order = searchOrder(files.size());
  std::stable_sort(order.begin(), order.end(), [&files](size_t a, size_t b) {
    return files[a].found.firstCluster < files[b].found.firstCluster;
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
std::vector<size_t> claimingOrder(const std::vector<FloppyFile>& files) {
  std::vector<size_t> order = searchOrder(files.size());
  std::stable_partition(order.begin(), order.end(),
                        [&files](size_t i) { return hasPlainName(files[i].found); });
  return order;
}

// Moves the floppy's files into the source folder, the destination the current drive. At every
// moment each file is on the floppy, in the folder under its own name, or both: the data goes
// to hidden files, read in the order it lies on the disk; each takes its own name only where no
// file has it; and only then do the files leave the floppy, in one pass. The host name each file
// got, or "" for a file that stays on the floppy. `complete` is false when the floppy's pass
// could not be put on the disk: the files are in the folder, and may still be on the floppy.
std::vector<std::string> moveFiles(const std::vector<FloppyFile>& files, bool& complete) {
  std::vector<std::string> placed(files.size());
  complete = true;
  // Without a pass nothing could leave the floppy: nothing is moved.
  // The counter shows each file's number in the search's order.
  auto showMoving = [&files](size_t i) {
    showProgressFile(static_cast<uint16_t>(i + 1), options.destDrive, currentDrive,
                     files[i].found.name, static_cast<int32_t>(files[i].found.size), 10);
  };
  const std::vector<size_t> order = diskOrder(files);
  // The row names the first file at once: the pass and the folder's search come before its data.
  if (!order.empty()) showMoving(order.front());
  if (!dosStartPass(options.destDrive)) return placed;
  // The names each folder of the source tree holds, looked at once each.
  std::vector<std::optional<TakenNames>> taken(floppyFolders.size());
  auto takenIn = [&taken](size_t folder) -> TakenNames& {
    if (!taken[folder]) taken[folder].emplace(floppyFolders[folder].hostPath);
    return *taken[folder];
  };
  std::vector<std::string> temporary(files.size());
  for (size_t i : order) {
    showMoving(i);
    if (!reachSourceFolder(files[i].folder)) continue;  // its files stay on the floppy
    if (!takenIn(files[i].folder).has(hostNameFor(files[i].found))) {
      temporary[i] = copyToTemporary(files[i]);
    }
  }
  for (size_t i : claimingOrder(files)) {
    if (!temporary[i].empty()) {
      placed[i] = renameIntoPlace(temporary[i], files[i], takenIn(files[i].folder));
    }
  }
  auto hostPathOf = [&files, &placed](size_t i) {
    return driveLetter(currentDrive) +
           inFolder(floppyFolders[files[i].folder].hostPath, placed[i]);
  };
  for (size_t i = 0; i < files.size(); ++i) {
    if (placed[i].empty()) continue;
    const std::string from = files[i].path();
    int word = dosGetAttributes(from);
    if (word >= 0 && (word & attrReadOnly)) {
      dosSetAttributes(from, static_cast<uint16_t>(word & ~attrReadOnly));
    }
    if (!dosDelete(from)) {
      // It stays on the floppy alone, as it was.
      if (word >= 0) dosSetAttributes(from, static_cast<uint16_t>(word));
      dosDelete(hostPathOf(i));
      placed[i].clear();
    }
  }
  // The floppy's folders left empty go in the same pass, the deepest first.
  for (size_t folder = floppyFolders.size(); folder-- > 1;) {
    dosRemoveFolder(floppyFolders[folder].path);
  }
  complete = dosCommitPass(options.destDrive);
  bool anyLeft = std::any_of(placed.begin(), placed.end(),
                             [](const std::string& host) { return !host.empty(); });
  if (complete && anyLeft) dosCatalogueDisk(options.destDrive, {});
  for (size_t i = 0; i < files.size(); ++i) {
    if (placed[i].empty()) continue;
    int word = dosGetAttributes(hostPathOf(i));
    if (word < 0) continue;
    uint16_t bits = static_cast<uint16_t>(word & ~(attrReadOnly | attrArchive));
    dosSetAttributes(hostPathOf(i), static_cast<uint16_t>(bits | movedAttributes()));
  }
  return placed;
}

// The DOS names a source folder shows its files by, by their host names, from one listing of
// its names: the folder gives a moved file an alias of its own, never one the table holds.
std::unordered_map<std::string, std::string> dosNamesInSource(const std::string& hostPath) {
  std::unordered_map<std::string, std::string> names;
  for (FolderName& listed : dosListNames(driveLetter(currentDrive) + inFolder(hostPath, "*.*"))) {
    std::string host = listed.longName.empty() ? listed.name : std::move(listed.longName);
    names.emplace(std::move(host), std::move(listed.name));
  }
  return names;
}

FilesHandled moveAll() {
  resetRunTagListView();
  dosSelectDisk(options.destDrive);
  std::vector<FloppyFile> files = destinationFiles();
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
  std::vector<std::optional<std::unordered_map<std::string, std::string>>> dosNames(
      floppyFolders.size());
  bool anyFailed = !complete;
  for (size_t i = 0; i < files.size(); ++i) {
    if (placed[i].empty()) {
      anyFailed = true;  // the file stays on the destination; the next check finds it again
      continue;
    }
    auto& names = dosNames[files[i].folder];
    if (!names) names = dosNamesInSource(floppyFolders[files[i].folder].hostPath);
    auto shown = names->find(placed[i]);
    addEntry(files[i], placed[i], shown == names->end() ? files[i].found.name : shown->second);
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
