#include "copyrun/destination_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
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

// Every name on the disk, short and long (hidden files and folders too), upper-cased.
std::unordered_set<std::string> namesOnDisk() {
  std::unordered_set<std::string> names;
  FindData find;
  std::string pattern = driveLetter(options.destDrive) + "*.*";
  for (bool found = dosFindFirst(pattern, attrHidden | attrSystem | attrDirectory, find); found;
       found = dosFindNext(find)) {
    names.insert(comparedDosName(find.found.name));
    if (!find.found.longName.empty()) names.insert(upperCasedName(find.found.longName));
  }
  return names;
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
  std::string path = entryPath(fileTable[file]);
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

// The names of the disk being written: the DOS names of the files planned onto it, and the
// host names its copies have got so far, all upper-cased.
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
      diskNames.planned.insert(comparedDosName(entryPath(fileTable[file])));
    }
  }
}

std::string sourcePathOf(uint16_t file) {
  std::string host = hostNameOf(file);
  return takenAsItStands(host) ? host : entryPath(fileTable[file]);
}

std::string longNameForCopy(uint16_t file) {
  std::string host = hostNameOf(file);
  std::string name = upperCasedName(host);
  bool ownDosName = name == comparedDosName(entryPath(fileTable[file]));
  if (!ownDosName && diskNames.planned.count(name)) return "";  // another copy's DOS name
  if (!diskNames.given.insert(name).second) return "";          // an earlier copy's name
  return host;
}

void judgeNamesOnDestination() {
  findSourceHosts();
  std::vector<std::string> hosts(size_t{fileCount} + 1);
  std::unordered_map<std::string, uint16_t> spellings;  // candidates of each upper-cased name
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    hosts[file] = hostNameOf(file);
    ++spellings[upperCasedName(hosts[file])];
  }
  std::unordered_set<std::string> onDisk = namesOnDisk();
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    entry.rootEntries = 1;
    if (!isCandidate(file)) continue;
    std::string path = entryPath(entry);
    uint16_t entries = dosEntriesForName(options.destDrive, path, hosts[file]);
    // A copy with long-name parts is written under its host name, its alias chosen free there;
    // any other under its DOS name. A case twin may come to keep its DOS name alone
    // (longNameForCopy): that name must be free as well.
    std::string written = entries > 1 ? upperCasedName(hosts[file]) : comparedDosName(path);
    bool twin = spellings[upperCasedName(hosts[file])] > 1;
    if (onDisk.count(written) || (twin && onDisk.count(comparedDosName(path)))) {
      entry.flags |= flagHeld;
      continue;
    }
    entry.rootEntries = static_cast<uint8_t>(entries);
  }
}
