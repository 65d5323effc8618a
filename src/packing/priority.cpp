/*
 * Reorders the file table in place by size, so that the planner meets small or large files first;
 * Large is the ascending sort turned round.
 */
#include "packing/priority.h"

#include "catalogue/file_table.h"
#include "settings/options.h"

namespace {

void exchange(int a, int b) {
  FileEntry held = fileTable[a];
  fileTable[a] = fileTable[b];
  fileTable[b] = held;
}

// Descending order with ties reversed, exchanging through slot 0.
void reverseTable() {
  int count = fileCount;
  // Slot 0 is free as scratch space because entries count from 1. With 5 entries, 1 and 5 then 2
  // and 4 change places, and 3 is exchanged with itself.
  for (int i = 1; 2 * i <= count + 1; ++i) {
    fileTable[0] = fileTable[i];
    fileTable[i] = fileTable[count + 1 - i];
    fileTable[count + 1 - i] = fileTable[0];
  }
}

}  // namespace

void orderByPriority() {
  if (fileCount == 0 || options.priority == priorityStandard) return;
  // A value that is none of the three priorities leaves the table as it stands.
  if (options.priority != prioritySmall && options.priority != priorityLarge) return;
  sortBySize(1, fileCount);
  if (options.priority == priorityLarge) reverseTable();
}

void sortBySize(uint16_t first, uint16_t last) {
  sortEntriesBySize(
      first, last, [](int i) { return fileTable[i].size; }, exchange);
}
