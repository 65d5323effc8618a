#pragma once
// The order in which the planner considers the files, which decides between equally good fills:
// Small (ascending size), Large (descending size) or Standard (the table as it stands).

#include <cstdint>

// Puts entries 1 to fileCount into the order of options.priority, moving whole records.
void orderByPriority();
// Sorts entries first to last by ascending size: a quicksort around the middle entry's size.
// Entries of equal size end up in the order this particular sort leaves them, which the plan
// depends on.
void sortBySize(uint16_t first, uint16_t last);

// The steps of sortBySize on any table whose entries first to last have sizes `sizeOf(i)` and
// are exchanged by `exchange(i, j)`: the same order, ties included. The two ranges left by a
// partition do not overlap, so the smaller one is sorted by the call and the larger one by the
// loop: the result is that of sorting both by calls, and the depth of calls stays below log2 of
// the count.
template <class SizeOf, class Exchange>
void sortEntriesBySize(int first, int last, const SizeOf& sizeOf, const Exchange& exchange) {
  int low = first;
  int high = last;
  while (low < high) {
    int i = low;
    int j = high;
    int32_t pivot = sizeOf((low + high) / 2);
    for (;;) {
      while (sizeOf(i) < pivot && i < high) ++i;
      while (sizeOf(j) > pivot && j > low) --j;
      if (i <= j) {
        exchange(i, j);
        ++i;
        --j;
      }
      if (i > j) break;
    }
    if (j - low < high - i) {
      if (low < j) sortEntriesBySize(low, j, sizeOf, exchange);
      low = i;
    } else {
      if (i < high) sortEntriesBySize(i, high, sizeOf, exchange);
      high = j;
    }
  }
}
