#include "catalogue/file_table.h"

#include <cstring>

#include "frame/options.h"
#include "platform/dos.h"
#include "screen/screen.h"

FileEntry fileTable[fileTableSlots];
uint16_t fileCount = 0;

void scanSourceFiles() {
  putString("Getting file information from source drive...", 20, 5, options.colorText);
  for (int slot = 1; slot <= maxFiles; ++slot) {
    fileTable[slot].flags = 0;
    fileTable[slot].attributes = 0;
  }
  uint16_t count = countFiles();
  fileCount = count > maxFiles ? maxFiles : count;
  readSourceFiles();
}

uint16_t countFiles() {
  FindData find;
  uint16_t count = 0;
  for (bool found = dosFindFirst("*.*", 0, find); found; found = dosFindNext(find)) {
    if (find.found.size != 0 && count < 0xFFFF) ++count;
  }
  return count;
}

void readSourceFiles() {
  FindData find;
  uint16_t stored = 0;
  for (bool found = dosFindFirst("*.*", 0, find); found && stored < fileCount;
       found = dosFindNext(find)) {
    const FindEntry& entry = find.found;
    if (entry.size == 0) continue;
    FileEntry& file = fileTable[++stored];
    size_t dot = entry.name.find('.');
    std::string name = entry.name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : entry.name.substr(dot + 1);
    std::memset(file.name, 0, sizeof file.name);
    std::memset(file.extension, 0, sizeof file.extension);
    std::memcpy(file.name, name.data(), name.size() < 8 ? name.size() : 8);
    std::memcpy(file.extension, extension.data(), extension.size() < 3 ? extension.size() : 3);
    file.size = static_cast<int32_t>(entry.size & 0x7FFFFFFF);
    file.attributes = entry.attributes & (attrReadOnly | attrArchive);
  }
  // A directory that shrank between the two walks: keep only the files really found.
  fileCount = stored;
}
