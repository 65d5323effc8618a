#pragma once
// The plan within the free entries of the root directory as well as its free clusters, for a
// run whose literal plan would need more entries than the directory has free.
//
// The plan is the largest total of clusters among the sets of candidates that fit both limits.
// Among the sets of that total it is the one whose last file in table order comes earliest;
// among those ending in that file, the one whose file before it comes earliest, and so on from
// the back of the table: the set of smallest sum of 2^(file number). That is the set the literal
// steps build when every entry count has a best fill of its own: the last file is the first
// with which the total was reached within the entries, and the chain goes on from the total
// less its clusters within the entries less its entries. With entries to spare it is the literal
// plan itself, which is why a literal plan that fits the entries stands as it is.

#include <cstddef>
#include <cstdint>

#include "packing/root_entries.h"

struct PlanProgress;

// The work memory of the plan: one row of reached sums for every entry count, and the file that
// first reached each sum of a window of those rows.
constexpr size_t rootPlanMemory = size_t{15} << 20;

// The memory of `rows` rows of reached sums (entry counts 0 to rows - 1) and `windowRows` rows of
// first files, for sums 0 to capacity.
size_t rootPlanBytes(uint16_t capacity, size_t rows, size_t windowRows);

// Writes that plan at `capacity` and down its chain into the FillTables (bestFill, lastFile and
// restCapacity; the other capacities keep what they held), considering the candidates in table
// order and showing each on `progress`; it stops early once the capacity is exactly full within
// the entries. The work takes at most `memoryBytes`: when the windows of rows that fit are fewer
// than the entries, the rows are worked through again for each window the chain reaches; when
// not even the rows of every entry count fit, the plan keeps to the entry counts that do.
void planWithinEntries(const PlanProgress& progress, uint16_t capacity, uint16_t entries,
                       EntriesOf entriesOf, size_t memoryBytes);
