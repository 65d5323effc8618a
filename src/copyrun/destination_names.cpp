#include "copyrun/destination_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "copyrun/destination_folders.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_types.h"
#include "platform/unicode.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// A DOS name as the disk compares it with long names: in UTF-8, upper-cased.
std::string comparedDosName(const std::string& dosName) {
  return upperCasedName(dosNameInUtf8(dosName));
}

// The host names of the table's files by their DOS names, from the one listing of the folder's
// names at the disk check (no file's attributes read).
std::unordered_map<std::string, std::string> sourceHosts;

void findSourceHosts() {
  sourceHosts.clear();
  std::unordered_set<std::string> inTable;
  for (uint16_t file = 1; file <= fileCount; ++file) inTable.insert(entryPath(fileTable[file]));
  for (FolderName& listed : dosListNames(driveLetter(currentDrive) + "*.*")) {
    if (!listed.longName.empty() && inTable.count(listed.name)) {
      sourceHosts.emplace(std::move(listed.name), std::move(listed.longName));
    }
  }
}

std::string hostNameOf(uint16_t file) {
  const FileEntry& entry = fileTable[file];
  std::string path = entryPath(entry);
  // A file of a sub-folder: its host name as the scan of the tree found it.
  if (entry.folder != 0) return entry.hostName.empty() ? path : entry.hostName;
  auto found = sourceHosts.find(path);
  return found == sourceHosts.end() ? path : found->second;
}

// A host name that the folder takes as it stands: valid UTF-8 (other bytes are read as code
// page 437), no drive colon, no wildcard, no path, no control character, no trailing dot. Any
// other name is opened by its alias, which stands for the listed name byte for byte.
bool takenAsItStands(const std::string& host) {
  bool plain = std::none_of(host.begin(), host.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '*' || c == '?' || c == '/' || c == '\\' ||
           c == ':';
  });
  return plain && !host.empty() && host.back() != '.' && isUtf8(host);
}

// A name as one folder of the disk holds it: names of different folders never clash.
std::string inItsFolder(uint16_t file, const std::string& name) {
  return std::to_string(fileTable[file].folder) + '/' + name;
}

// The names of the disk being written, each in its folder: the DOS names of the files planned
// onto it, and the host names its copies have got so far, all upper-cased.
struct DiskNames {
  std::unordered_set<std::string> planned;
  std::unordered_set<std::string> given;
};
DiskNames diskNames;

}  // namespace

void startCopiesOfDisk() {
  diskNames = DiskNames{};
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (fileTable[file].flags & flagPlaced) {
      diskNames.planned.insert(inItsFolder(file, comparedDosName(entryPath(fileTable[file]))));
    }
  }
}

std::string sourcePathOf(uint16_t file) {
  if (fileTable[file].folder != 0) return sourcePathOf(fileTable[file]);
  std::string host = hostNameOf(file);
  return takenAsItStands(host) ? host : entryPath(fileTable[file]);
}

std::string longNameForCopy(uint16_t file) {
  std::string host = hostNameOf(file);
  std::string name = inItsFolder(file, upperCasedName(host));
  bool ownDosName = name == inItsFolder(file, comparedDosName(entryPath(fileTable[file])));
  if (!ownDosName && diskNames.planned.count(name)) return "";  // another copy's DOS name
  if (!diskNames.given.insert(name).second) return "";          // an earlier copy's name
  return host;
}

void judgeNamesOnDestination() {
  findSourceHosts();
  judgeFoldersOnDestination();
  std::vector<std::string> hosts(size_t{fileCount} + 1);
  std::unordered_map<std::string, uint16_t> spellings;  // candidates of each upper-cased name
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    hosts[file] = hostNameOf(file);
    ++spellings[inItsFolder(file, upperCasedName(hosts[file]))];
  }
  // The names of each folder of the disk that files go into; a folder still to make has none.
  std::unordered_map<uint16_t, std::unordered_set<std::string>> namesIn;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    entry.rootEntries = 1;
    if (!isCandidate(file)) continue;
    const SourceFolder& folder = sourceFolders[entry.folder];
    if (folder.onDisk == SourceFolder::OnDisk::blocked) {
      entry.flags |= flagHeld;  // a file of the disk has its folder's name
      continue;
    }
    auto [names, fresh] = namesIn.try_emplace(entry.folder);
    if (fresh && folder.onDisk == SourceFolder::OnDisk::there) {
      names->second = namesInDiskFolder(folder.diskPath);
    }
    const std::unordered_set<std::string>& onDisk = names->second;
    std::string path = entryPath(entry);
    uint16_t entries = dosEntriesForName(options.destDrive, path, hosts[file]);
    // A copy with long-name parts is written under its host name, its alias chosen free there;
    // any other under its DOS name. A case twin may come to keep its DOS name alone
    // (longNameForCopy): that name must be free as well.
    std::string written = entries > 1 ? upperCasedName(hosts[file]) : comparedDosName(path);
    bool twin = spellings[inItsFolder(file, upperCasedName(hosts[file]))] > 1;
    if (onDisk.count(written) || (twin && onDisk.count(comparedDosName(path)))) {
      entry.flags |= flagHeld;
      continue;
    }
    entry.rootEntries = static_cast<uint8_t>(entries);
  }
}
