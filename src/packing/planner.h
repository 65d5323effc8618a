#pragma once
// The maximal-fill planner: among the candidates, the set whose clusters come closest to the free
// clusters of the destination without exceeding them, and that fits the free entries of its root
// directory.

#include <cstdint>

#include "packing/root_entries.h"

struct FileEntry;

// How planning shows that it works: once as it starts, then for each candidate it considers.
struct PlanProgress {
  void (*started)() = nullptr;
  void (*placing)(uint16_t file) = nullptr;
};

// Fills the FillTables for planCapacity() from the candidates of the file table, in table order,
// and stops early once the capacity is exactly full. When the files of that plan need more root
// entries than freeRootEntries, the chain of the capacity is then replaced by the plan within
// both limits (root_plan.h).
void computeFill(const PlanProgress& progress);
// computeFill with the root entries of each file counted by `entriesOf` (at least 1 a file).
void computeFillCounting(const PlanProgress& progress, EntriesOf entriesOf);
// True when the planner may place the entry within `capacity` clusters: it takes at least one
// cluster and no more than the capacity, and its count was not cut to 16 bits (a count that was
// would let a large file pass for a small one).
bool mayPlace(const FileEntry& entry, uint16_t capacity);
// The capacity that planning, the read-back and the preview work on: freeClusters, at most the
// last word of the FillTables.
uint16_t planCapacity();
// Walks the chain of the capacity: sets the placed marks, placedCount, and returns the plan's
// size in bytes (whole clusters).
int32_t readBackPlan();
