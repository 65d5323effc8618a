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
