#include "copyrun/destination_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_types.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// Every name on the disk, short and long (hidden files and folders too), upper-cased.
std::unordered_set<std::string> namesOnDisk() {
  std::unordered_set<std::string> names;
  FindData find;
  std::string pattern = driveLetter(options.destDrive) + "*.*";
  for (bool found = dosFindFirst(pattern, attrHidden | attrSystem | attrDirectory, find); found;
       found = dosFindNext(find)) {
    names.insert(upperAscii(find.found.name));
    if (!find.found.longName.empty()) names.insert(upperAscii(find.found.longName));
  }
  return names;
}

// The host names of the source folder's files by their DOS names, from the one search of the
// folder at the disk check.
std::unordered_map<std::string, std::string> sourceHosts;

void findSourceHosts() {
  sourceHosts.clear();
  FindData find;
  for (bool found = dosFindFirst(driveLetter(currentDrive) + "*.*", attrHidden | attrSystem, find);
       found; found = dosFindNext(find)) {
    if (!find.found.longName.empty()) sourceHosts.emplace(find.found.name, find.found.longName);
  }
}

std::string hostNameOf(uint16_t file) {
  std::string path = entryPath(fileTable[file]);
  auto found = sourceHosts.find(path);
  return found == sourceHosts.end() ? path : found->second;
}

// A host name that the folder takes as it stands: no wildcard, no path, no control character,
// no trailing dot.
bool takenAsItStands(const std::string& host) {
  bool plain = std::none_of(host.begin(), host.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '*' || c == '?' || c == '/' || c == '\\';
  });
  return plain && !host.empty() && host.back() != '.';
}

}  // namespace

std::string sourcePathOf(uint16_t file) {
  std::string host = hostNameOf(file);
  return takenAsItStands(host) ? host : entryPath(fileTable[file]);
}

std::string longNameForCopy(uint16_t file) {
  if (fileTable[file].flags & flagAliasOnly) return "";
  return hostNameOf(file);
}

void judgeNamesOnDestination() {
  findSourceHosts();
  std::vector<std::string> hosts(size_t{fileCount} + 1);
  std::unordered_map<std::string, std::unordered_set<std::string>> spellings;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    fileTable[file].flags &= static_cast<uint8_t>(~flagAliasOnly);
    if (!isCandidate(file)) continue;
    hosts[file] = hostNameOf(file);
    spellings[upperAscii(hosts[file])].insert(hosts[file]);
  }
  std::unordered_set<std::string> onDisk = namesOnDisk();
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    entry.rootEntries = 1;
    if (!isCandidate(file)) continue;
    std::string path = entryPath(entry);
    if (spellings[upperAscii(hosts[file])].size() > 1 && hosts[file] != path) {
      entry.flags |= flagAliasOnly;
    }
    std::string longName = (entry.flags & flagAliasOnly) ? "" : hosts[file];
    uint16_t entries = dosEntriesForName(options.destDrive, path, longName);
    // A copy with long-name parts is written under its host name, its alias chosen free there;
    // any other under its DOS name.
    std::string written = entries > 1 ? longName : path;
    if (onDisk.count(upperAscii(written))) {
      entry.flags |= flagHeld;
      continue;
    }
    entry.rootEntries = static_cast<uint8_t>(entries);
  }
}

uint16_t rootEntryBudget(const std::vector<uint16_t>& freeRuns, uint16_t most) {
  uint32_t budget = 0;
  uint16_t waste = most > 1 ? static_cast<uint16_t>(most - 1) : 0;
  for (uint16_t run : freeRuns) {
    if (run > waste) budget += run - waste;
  }
  return static_cast<uint16_t>(budget < 0xFFFE ? budget : 0xFFFE);
}
