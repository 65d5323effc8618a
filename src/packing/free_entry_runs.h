#pragma once
// The runs of free root entries a plan's copies go into. The copy writes the files in table
// order, each taking its entries side by side at the front of the first run with room for them
// all; a plan is one whose copies all find their places that way.

#include <cstdint>
#include <vector>

// freeRootRuns, or one run of freeRootEntries when the disk check learnt no runs.
std::vector<uint16_t> plannedRootRuns();

uint16_t longestRun(const std::vector<uint16_t>& runs);
// The entries of all runs (at most FFFEh).
uint16_t runEntries(const std::vector<uint16_t>& runs);

// True when copies needing `entries` (in table order) each find a run with room.
bool placesFirstFit(const std::vector<uint16_t>& entries, std::vector<uint16_t> runs);

// The root entries any plan may take, given the runs and the most entries one copy takes: a
// run of length n is sure to take n - (most - 1) of them, so every set of copies of at most
// `most` entries within the sum finds its places.
uint16_t rootEntryBudget(const std::vector<uint16_t>& freeRuns, uint16_t most);
