/*
 * Makes the literal plan first, then replaces the chain at the capacity when free root entries are
 * limited and sub-folders, a disk series or the runs of entries call for another plan. The plan
 * lives in the FillTables as links from the capacity down through restCapacity, and readBackPlan
 * follows them, so a fill for the same planCapacity() must come first.
 */
#include "packing/planner.h"

#include <algorithm>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/free_entry_runs.h"
#include "packing/literal_plan.h"
#include "packing/plan_within_entries.h"
#include "packing/series_plan.h"
#include "packing/tree_plan.h"
#include "settings/run_state.h"

namespace {

// The entries of the files on the chain of the capacity, in table order.
std::vector<uint16_t> chainEntries(uint16_t capacity, EntriesOf entriesOf) {
  std::vector<uint16_t> entries;
  for (uint16_t at = capacity; at > 0 && lastFile[at] != 0; at = restCapacity[at]) {
    entries.push_back(entriesOf(lastFile[at]));
  }
  // The chain yields the last file first, but first-fit placing depends on table order.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

}  // namespace

void computeFill(const PlanProgress& progress) { computeFillCounting(progress, rootEntriesOf); }

void computeFillCounting(const PlanProgress& progress, EntriesOf entriesOf) {
  if (progress.started) progress.started();
  disksAfterThis = 0;
  planDirectoryClusters = 0;
  const uint16_t capacity = planCapacity();
  planLiteral(progress, capacity);
  if (freeRootEntries == noRootEntryLimit) return;
  // Files in sub-folders cost their folders' directories too: their own plan, on every disk.
  if (std::vector<PlanFile> files = candidateFiles(capacity, entriesOf); anyInSubfolder(files)) {
    std::vector<PlanFile> plan = planOfTree(files, capacity, planDirectoryClusters);
    if (seriesDiskNumber != 0) disksAfterThis = disksAfterTreePlan(files, plan);
    writePlanChain(capacity, plan);
    return;
  }
  const std::vector<uint16_t> runs = plannedRootRuns();
  // Judged here because the steps below may overwrite the literal chain it reads.
  const bool literalPlaces = placesFirstFit(chainEntries(capacity, entriesOf), runs);
  if (seriesDiskNumber == 0 && literalPlaces) return;  // the literal plan stands as it is
  const std::vector<PlanFile> files = candidateFiles(capacity, entriesOf);
  if (seriesDiskNumber != 0) {
    planSeriesDisk(progress, files, runs, literalPlaces);
    return;
  }
  writePlanChain(capacity, planForRuns(progress, files, capacity, runs));
}

int32_t readBackPlan() {
  placedCount = 0;
  int32_t planBytes = 0;
  uint16_t at = planCapacity();
  // With capacity 10 and a written plan of 3 then 4 clusters, `at` goes 10, 4, 0: the first rest
  // is the total 7 less 3.
  while (at > 0) {
    uint16_t file = lastFile[at];
    if (file == 0) break;
    FileEntry& entry = fileTable[file];
    ++placedCount;
    planBytes += static_cast<int32_t>(static_cast<uint32_t>(entry.clusters) * clusterBytes);
    entry.flags |= flagPlaced;
    uint16_t next = restCapacity[at];
    // A link must lead strictly downward; one that does not would keep the walk from ending.
    if (next >= at) break;
    at = next;
  }
  return planBytes;
}
