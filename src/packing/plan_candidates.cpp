/*
 * Turns the file table into the list the planning steps work on and adds up finished plans. A
 * candidate that may not be placed stays in the list with 0 clusters, so it can still be shown
 * while planning passes over it.
 */
#include "packing/plan_candidates.h"

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "settings/run_state.h"

// A count cut to 16 bits covers fewer bytes than the file has: 65537 clusters of 512 bytes would
// be stored as 1, and 512 is below the size.
bool mayPlace(const FileEntry& entry, uint16_t capacity) {
  // A cluster size of 0 means no disk has been checked: no count can have been cut.
  bool truncated = clusterBytes != 0 && static_cast<uint32_t>(entry.clusters) * clusterBytes <
                                            static_cast<uint32_t>(entry.size);
  return entry.clusters != 0 && entry.clusters <= capacity && !truncated;
}

uint16_t planCapacity() { return tableCapacity(freeClusters); }

std::vector<PlanFile> candidateFiles(uint16_t capacity, EntriesOf entriesOf) {
  std::vector<PlanFile> files;
  files.reserve(fileCount);
  // Entries are numbered from 1, so fileCount itself is included.
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    const FileEntry& entry = fileTable[file];
    uint16_t clusters = mayPlace(entry, capacity) ? entry.clusters : uint16_t{0};
    files.push_back({file, clusters, entriesOf(file)});
  }
  return files;
}

std::vector<uint16_t> entriesInTableOrder(const std::vector<PlanFile>& lastFirst) {
  std::vector<uint16_t> entries;
  entries.reserve(lastFirst.size());
  for (auto file = lastFirst.rbegin(); file != lastFirst.rend(); ++file) {
    entries.push_back(file->entries);
  }
  return entries;
}

uint32_t planClusters(const std::vector<PlanFile>& plan) {
  uint32_t total = 0;
  for (const PlanFile& file : plan) total += file.clusters;
  return total;
}
