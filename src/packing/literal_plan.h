#pragma once
// The literal plan: each candidate in table order walks the capacities upward and takes a
// capacity's record only when it strictly raises the best fill there; its chain from a capacity
// down is the plan. Its sums engine finds those records with the word-parallel steps of
// sum_rows.h, for the file table into the FillTables and for a list of files alike.

#include <cstdint>
#include <vector>

#include "packing/plan_candidates.h"

// Fills the FillTables with the literal plan of the candidates of the file table within
// `capacity`, showing each candidate on `progress`; it stops early once the capacity is exactly
// full, and the capacities not reached copy the record of the largest sum within them.
void planLiteral(const PlanProgress& progress, uint16_t capacity);

// The literal plan of `files` (table order) within `capacity`, last file first; nothing is
// shown or written.
std::vector<PlanFile> literalPlanOf(const std::vector<PlanFile>& files, uint16_t capacity);
