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
  for (int i = 1; 2 * i <= count + 1; ++i) {
    fileTable[0] = fileTable[i];
    fileTable[i] = fileTable[count + 1 - i];
    fileTable[count + 1 - i] = fileTable[0];
  }
}

}  // namespace

void orderByPriority() {
  if (fileCount == 0 || options.priority == priorityStandard) return;
  if (options.priority != prioritySmall && options.priority != priorityLarge) return;
  sortBySize(1, fileCount);
  if (options.priority == priorityLarge) reverseTable();
}

// The two ranges left by a partition do not overlap, so the smaller one is sorted by the call
// and the larger one by the loop: the result is that of sorting both by calls, and the depth of
// calls stays below log2 of the count.
void sortBySize(uint16_t first, uint16_t last) {
  int low = first;
  int high = last;
  while (low < high) {
    int i = low;
    int j = high;
    int32_t pivot = fileTable[(low + high) / 2].size;
    for (;;) {
      while (fileTable[i].size < pivot && i < high) ++i;
      while (fileTable[j].size > pivot && j > low) --j;
      if (i <= j) {
        exchange(i, j);
        ++i;
        --j;
      }
      if (i > j) break;
    }
    if (j - low < high - i) {
      if (low < j) sortBySize(static_cast<uint16_t>(low), static_cast<uint16_t>(j));
      low = i;
    } else {
      if (i < high) sortBySize(static_cast<uint16_t>(i), static_cast<uint16_t>(high));
      high = j;
    }
  }
}
