#pragma once
// The candidates of a plan as the planning steps see them: in table order, with the clusters
// and root entries of each; which of them a plan may place, within which capacity; and how
// planning shows that it works.

#include <cstdint>
#include <vector>

#include "packing/copy_entries.h"

struct FileEntry;

struct PlanFile {
  uint16_t file;      // the entry's number in the table planned
  uint16_t clusters;  // 0 for a candidate that may not be placed (shown, never planned)
  uint16_t entries;   // the root entries its copy takes
};

// How planning shows that it works: once as it starts, then for each candidate it considers.
struct PlanProgress {
  void (*started)() = nullptr;
  void (*placing)(uint16_t file) = nullptr;
};

// True when the planner may place the entry within `capacity` clusters: it takes at least one
// cluster and no more than the capacity, and its count was not cut to 16 bits (a count that was
// would let a large file pass for a small one).
bool mayPlace(const FileEntry& entry, uint16_t capacity);
// The capacity that planning, the read-back and the preview work on: freeClusters, at most the
// last word of the FillTables (tableCapacity).
uint16_t planCapacity();

// The candidates of the file table for `capacity`, in table order.
std::vector<PlanFile> candidateFiles(uint16_t capacity, EntriesOf entriesOf);

// The entries of a plan's files in table order, given them last first; the clusters of a plan.
std::vector<uint16_t> entriesInTableOrder(const std::vector<PlanFile>& lastFirst);
uint32_t planClusters(const std::vector<PlanFile>& plan);
