#pragma once
// The candidates of a plan as the planning steps see them: in table order, with the clusters
// and root entries of each.

#include <cstdint>
#include <vector>

#include "packing/root_entries.h"

struct PlanFile {
  uint16_t file;      // the entry's number in the table planned
  uint16_t clusters;  // 0 for a candidate that may not be placed (shown, never planned)
  uint16_t entries;   // the root entries its copy takes
};

// The candidates of the file table for `capacity`, in table order.
std::vector<PlanFile> candidateFiles(uint16_t capacity, EntriesOf entriesOf);

// The entries of a plan's files in table order, given them last first; the clusters of a plan.
std::vector<uint16_t> entriesInTableOrder(const std::vector<PlanFile>& lastFirst);
uint32_t planClusters(const std::vector<PlanFile>& plan);
