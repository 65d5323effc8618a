#include "catalogue/source_tree.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "platform/dos.h"

namespace {

// A folder the walk reached: a place in sourceFolders only once a file of the table is in it or
// beneath it.
struct Reached {
  size_t parent = 0;  // its index among the folders reached (the start folder's own is 0)
  SourceFolder folder;
  std::optional<uint16_t> index;  // its index in sourceFolders
};

// The index in sourceFolders of a reached folder, its parents put there before it; nothing when
// that table is full.
std::optional<uint16_t> tableIndex(std::vector<Reached>& reached, size_t at) {
  if (reached[at].index) return reached[at].index;
  std::optional<uint16_t> parent = tableIndex(reached, reached[at].parent);
  if (!parent || sourceFolders.size() > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  reached[at].folder.parent = *parent;
  sourceFolders.push_back(reached[at].folder);
  reached[at].index = static_cast<uint16_t>(sourceFolders.size() - 1);
  return reached[at].index;
}

// A sub-folder found in a reached folder.
Reached subfolderOf(const std::vector<Reached>& reached, size_t at, const FindEntry& found) {
  const SourceFolder& parent = reached[at].folder;
  Reached inner;
  inner.parent = at;
  inner.folder.dosName = found.name;
  inner.folder.hostName = found.longName.empty() ? found.name : found.longName;
  inner.folder.dosPath = parent.dosPath.empty() ? found.name : parent.dosPath + "\\" + found.name;
  inner.folder.hostPath = parent.hostPath.empty() ? inner.folder.hostName
                                                  : parent.hostPath + "/" + inner.folder.hostName;
  return inner;
}

}  // namespace

void scanSourceTree() {
  clearTableSlots();
  fileCount = 0;
  sourceFolders.assign(1, SourceFolder{});
  scanLeftOut = ScanLeftOut{};
  std::vector<Reached> reached(1);
  reached[0].index = 0;
  std::vector<size_t> pending{0};  // the folders still to read, the next one last
  while (!pending.empty()) {
    size_t at = pending.back();
    pending.pop_back();
    std::string folderPath = reached[at].folder.dosPath;
    FindData find;
    bool found = dosFindFirst(folderPath.empty() ? "*.*" : folderPath + "\\*.*", attrDirectory,
                              find);
    if (!found && find.error == errorPathNotFound) {
      ++scanLeftOut.foldersNotReadable;
      continue;
    }
    bool tooDeep = folderPath.size() > longestFolderPath;
    std::vector<size_t> inner;
    for (; found; found = dosFindNext(find)) {
      const FindEntry& entry = find.found;
      if (entry.attributes & attrDirectory) {
        reached.push_back(subfolderOf(reached, at, entry));
        inner.push_back(reached.size() - 1);
        continue;
      }
      if (entry.size == 0) continue;
      if (tooDeep) {
        ++scanLeftOut.filesTooDeep;
        continue;
      }
      std::optional<uint16_t> folder =
          fileCount < maxFiles ? tableIndex(reached, at) : std::nullopt;
      if (!folder) {
        ++scanLeftOut.filesNotRead;
        continue;
      }
      fillEntry(fileTable[++fileCount], entry, *folder);
    }
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
}
