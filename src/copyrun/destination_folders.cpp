/*
 * Matches the source folder tree to the folders already on the destination disk, then makes the
 * missing ones when a file first needs them. The judging pass stores each folder's state and disk
 * path in sourceFolders, and diskFolderFor relies on both, so judging has to come first. Making a
 * folder updates the same record, so later files find it there.
 */
#include "copyrun/destination_folders.h"

#include <map>

#include "catalogue/file_table.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_types.h"
#include "platform/unicode.h"
#include "settings/options.h"

namespace {

// An entry of a disk folder a source folder may answer to.
struct DiskEntry {
  std::string name;  // its DOS name
  bool folder = false;
};

// The entries of a disk folder by their names, short and long, upper-cased.
std::map<std::string, DiskEntry> entriesOfDiskFolder(const std::string& diskPath) {
  std::map<std::string, DiskEntry> entries;
  FindData find;
  std::string pattern = driveLetter(options.destDrive) + inFolder(diskPath, "*.*");
  for (bool found = dosFindFirst(pattern, attrHidden | attrSystem | attrDirectory, find); found;
       found = dosFindNext(find)) {
    DiskEntry entry{find.found.name, (find.found.attributes & attrDirectory) != 0};
    entries.emplace(upperCasedName(dosNameInUtf8(find.found.name)), entry);
    // emplace keeps the first entry stored under a key, so a long name equal to one already listed
    // changes nothing.
    if (!find.found.longName.empty()) entries.emplace(upperCasedName(find.found.longName), entry);
  }
  return entries;
}

}  // namespace

std::unordered_set<std::string> namesInDiskFolder(const std::string& diskPath) {
  std::unordered_set<std::string> names;
  for (auto& [name, entry] : entriesOfDiskFolder(diskPath)) names.insert(name);
  return names;
}

void judgeFoldersOnDestination() {
  using OnDisk = SourceFolder::OnDisk;
  // Sub-folders of one parent share a single listing of it.
  std::map<uint16_t, std::map<std::string, DiskEntry>> listed;  // by the parent's index
  sourceFolders[0].onDisk = OnDisk::there;
  sourceFolders[0].diskPath.clear();
  for (size_t index = 1; index < sourceFolders.size(); ++index) {
    SourceFolder& folder = sourceFolders[index];
    const SourceFolder& parent = sourceFolders[folder.parent];
    folder.entries = static_cast<uint8_t>(
        dosEntriesForName(options.destDrive, folder.dosName, folder.hostName));
    folder.diskPath.clear();
    folder.room = 0;
    // A folder under a parent that is blocked or still to make takes the parent's state without a
    // search; this needs parents to stand earlier in the table.
    folder.onDisk = parent.onDisk;
    if (parent.onDisk != OnDisk::there) continue;
    auto [entries, fresh] = listed.try_emplace(folder.parent);
    if (fresh) entries->second = entriesOfDiskFolder(parent.diskPath);
    // Under its host name; a folder the disk keeps under its short name alone (the disk
    // keeps no long names) answers to its DOS name.
    auto found = entries->second.find(upperCasedName(folder.hostName));
    // With more than one entry the folder has a long name, and a match on its DOS name alone could
    // be another folder's alias.
    if (found == entries->second.end() && folder.entries == 1) {
      found = entries->second.find(upperCasedName(dosNameInUtf8(folder.dosName)));
    }
    if (found == entries->second.end()) {
      folder.onDisk = OnDisk::toMake;
    } else if (found->second.folder) {
      // The path uses the disk's own short name, which may differ from the source's dosName.
      folder.diskPath = inFolder(parent.diskPath, found->second.name);
      folder.room = dosFolderRoom(options.destDrive, folder.diskPath);
    } else {
      folder.onDisk = OnDisk::blocked;
    }
  }
}

std::optional<std::string> diskFolderFor(uint16_t index) {
  SourceFolder& folder = sourceFolders[index];
  if (index == 0 || folder.onDisk == SourceFolder::OnDisk::there) return folder.diskPath;
  if (folder.onDisk == SourceFolder::OnDisk::blocked) return std::nullopt;
  // For A\B with both missing, this call makes A before B is made below.
  std::optional<std::string> parent = diskFolderFor(folder.parent);
  if (!parent) return std::nullopt;
  std::string path = driveLetter(options.destDrive) + inFolder(*parent, folder.dosName);
  // A failure leaves the state at toMake, so the next file of the folder tries again.
  if (!dosMakeFolder(path, folder.hostName)) return std::nullopt;
  folder.diskPath = path.substr(driveLetter(options.destDrive).size());
  folder.onDisk = SourceFolder::OnDisk::there;
  return folder.diskPath;
}
