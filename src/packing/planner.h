#pragma once
// The maximal-fill planner: among the candidates, the set whose clusters come closest to the free
// clusters of the destination without exceeding them, and whose copies find their places in the
// free entries of its root directory.

#include <cstdint>
#include <vector>

#include "packing/root_entries.h"

struct PlanFile;

struct FileEntry;

// How planning shows that it works: once as it starts, then for each candidate it considers.
struct PlanProgress {
  void (*started)() = nullptr;
  void (*placing)(uint16_t file) = nullptr;
};

// Fills the FillTables for planCapacity() from the candidates of the file table, in table order,
// and stops early once the capacity is exactly full. When the copies of that plan do not all
// find their places in the runs of free root entries (root_runs.h), the chain of the capacity is
// then replaced by the plan within both limits (root_plan.h). On a disk of a series
// (seriesDiskNumber) the chain is that of the plan for the fewest disks (series_plan.h).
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
// The plan that computeFill makes of `files` (table order, numbered as the table they stand for)
// within `capacity` and one run of `rootEntries`: the literal plan, or the plan within the
// entries when its files need more. Its files' numbers, last first; nothing is shown or written.
std::vector<uint16_t> planOfFiles(const std::vector<PlanFile>& files, uint16_t capacity,
                                  uint16_t rootEntries);
// Walks the chain of the capacity: sets the placed marks, placedCount, and returns the plan's
// size in bytes (whole clusters).
int32_t readBackPlan();
