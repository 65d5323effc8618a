#pragma once
// The maximal-fill planner: among the candidates, the set whose clusters come closest to the free
// clusters of the destination without exceeding them, and whose copies find their places in the
// free entries of its root directory.

#include <cstdint>

#include "packing/plan_candidates.h"

// Fills the FillTables with the literal plan (literal_plan.h) for planCapacity(). When the
// copies of that plan do not all find their places in the runs of free root entries
// (free_entry_runs.h), the chain of the capacity is then replaced by the plan within both limits
// (plan_within_entries.h). On a disk of a series (seriesDiskNumber) the chain is that of the plan
// for the fewest disks (series_plan.h).
void computeFill(const PlanProgress& progress);
// computeFill with the root entries of each file counted by `entriesOf` (at least 1 a file).
void computeFillCounting(const PlanProgress& progress, EntriesOf entriesOf);
// Walks the chain of the capacity: sets the placed marks, placedCount, and returns the plan's
// size in bytes (whole clusters).
int32_t readBackPlan();
