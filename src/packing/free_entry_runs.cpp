/*
 * Works with the free root entries as a list of run lengths: it supplies the list, measures it,
 * tries copies against it and derives a total that fits in whatever order copies come.
 */
#include "packing/free_entry_runs.h"

#include <algorithm>

#include "settings/run_state.h"

std::vector<uint16_t> plannedRootRuns() {
  if (!freeRootRuns.empty()) return freeRootRuns;
  return {freeRootEntries};
}

uint16_t longestRun(const std::vector<uint16_t>& runs) {
  return runs.empty() ? uint16_t{0} : *std::max_element(runs.begin(), runs.end());
}

uint16_t runEntries(const std::vector<uint16_t>& runs) {
  uint32_t total = 0;
  for (uint16_t run : runs) total += run;
  return static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFE));
}

// The runs are taken by value, so each copy can shorten its run here while the caller's list stays
// whole.
bool placesFirstFit(const std::vector<uint16_t>& entries, std::vector<uint16_t> runs) {
  for (uint16_t needed : entries) {
    auto run = std::find_if(runs.begin(), runs.end(), [needed](uint16_t n) { return n >= needed; });
    if (run == runs.end()) return false;
    *run = static_cast<uint16_t>(*run - needed);
  }
  return true;
}

uint16_t rootEntryBudget(const std::vector<uint16_t>& freeRuns, uint16_t most) {
  uint32_t budget = 0;
  // With runs of 5 and 2 and at most 3 entries a copy, waste is 2: the first run gives 3, the
  // second none.
  uint16_t waste = most > 1 ? static_cast<uint16_t>(most - 1) : 0;
  for (uint16_t run : freeRuns) {
    if (run > waste) budget += run - waste;
  }
  return static_cast<uint16_t>(budget < 0xFFFE ? budget : 0xFFFE);
}
