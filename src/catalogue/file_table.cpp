/*
 * Holds the global table of source files and fills it from one folder, turning search results into
 * entries and entries back into DOS and host paths. A scan clears the old marks, counts the
 * non-empty files, then stores them from slot 1 up. Paths are built by looking up an entry's
 * folder index in sourceFolders, so the two tables must be filled together.
 */
#include "catalogue/file_table.h"

#include <cstring>

#include "platform/dos.h"

FileEntry fileTable[fileTableSlots];
uint16_t fileCount = 0;
std::vector<SourceFolder> sourceFolders(1);
ScanLeftOut scanLeftOut;

void setEntryName(FileEntry& entry, std::string_view dosName) {
  size_t dot = dosName.find('.');
  std::string_view name = dosName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : dosName.substr(dot + 1);
  // Zeroing the whole field first leaves a terminator behind even a full 8-character name, as the
  // copies below never reach the last byte.
  std::memset(entry.name, 0, sizeof entry.name);
  std::memset(entry.extension, 0, sizeof entry.extension);
  std::memcpy(entry.name, name.data(), name.size() < 8 ? name.size() : 8);
  std::memcpy(entry.extension, extension.data(), extension.size() < 3 ? extension.size() : 3);
}

std::string entryPath(const FileEntry& entry) {
  std::string path(entry.name, strnlen(entry.name, sizeof entry.name));
  if (entry.extension[0] != '\0') {
    path += '.';
    path.append(entry.extension, strnlen(entry.extension, sizeof entry.extension));
  }
  return path;
}

std::string sourcePathOf(const FileEntry& entry) {
  // The index is not checked, so entry.folder must be a valid place in sourceFolders.
  const std::string& folder = sourceFolders[entry.folder].dosPath;
  return folder.empty() ? entryPath(entry) : folder + "\\" + entryPath(entry);
}

std::string hostPathOf(const FileEntry& entry) {
  const std::string& folder = sourceFolders[entry.folder].hostPath;
  std::string name = entry.hostName.empty() ? entryPath(entry) : entry.hostName;
  return folder.empty() ? name : folder + "/" + name;
}

std::string shownHostName(const FileEntry& entry) {
  return entry.folder != 0 ? hostPathOf(entry) : entry.hostName;
}

void setClusterCounts(uint16_t bytesPerCluster) {
  if (bytesPerCluster == 0) return;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    uint64_t size = fileTable[file].size < 0 ? 0 : static_cast<uint64_t>(fileTable[file].size);
    // Rounds up: 2049 bytes in clusters of 1024 give (2049 + 1023) / 1024 = 3.
    uint64_t clusters = (size + bytesPerCluster - 1) / bytesPerCluster;
    fileTable[file].clusters = clusters > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(clusters);
  }
}

void clearTableSlots() {
  for (int slot = 1; slot <= maxFiles; ++slot) {
    fileTable[slot].flags = 0;
    fileTable[slot].attributes = 0;
  }
}

void scanSourceFiles() {
  clearTableSlots();
  sourceFolders.assign(1, SourceFolder{});
  scanLeftOut = ScanLeftOut{};
  // One search, walked twice: the folder is read once, and both walks see the same files.
  FindData first;
  bool any = dosFindFirst("*.*", 0, first);
  uint32_t count = any ? countFiles(first) : 0;
  // With 10050 files found, fileCount becomes 9999 and filesNotRead 51. readSourceFiles takes this
  // value as its limit, so it must be set first.
  fileCount = static_cast<uint16_t>(count > maxFiles ? maxFiles : count);
  if (any) readSourceFiles(first);
  scanLeftOut.filesNotRead = count > fileCount ? count - fileCount : 0;
  scanLeftOut.folders = dosSubfolderCensus(dosCurrentDrive());
}

// Takes the search state by value, so the caller's copy still stands at the first hit for the
// second walk. That hit is counted before any dosFindNext, so call it only after a successful
// find.
uint32_t countFiles(FindData find) {
  uint32_t count = 0;
  for (bool found = true; found; found = dosFindNext(find)) count += find.found.size != 0;
  return count;
}

// Leaves flags, clusters and rootEntries as they were; old marks go only through clearTableSlots.
void fillEntry(FileEntry& entry, const FindEntry& found, uint16_t folder) {
  setEntryName(entry, found.name);
  // Dropping the top bit keeps the signed size from turning negative.
  entry.size = static_cast<int32_t>(found.size & 0x7FFFFFFF);
  entry.attributes = found.attributes & (attrReadOnly | attrArchive);
  entry.hostName = found.longName;
  entry.folder = folder;
}

void readSourceFiles(FindData find) {
  uint16_t stored = 0;
  for (bool found = true; found && stored < fileCount; found = dosFindNext(find)) {
    const FindEntry& entry = find.found;
    if (entry.size == 0) continue;
    fillEntry(fileTable[++stored], entry, 0);
  }
  // A directory that shrank between the two walks: keep only the files really found.
  fileCount = stored;
}
