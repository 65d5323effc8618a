#pragma once
// The maximal-fill planner: among the candidates, the set whose clusters come closest to the free
// clusters of the destination without exceeding them, by dynamic programming over capacities.

#include <cstdint>

// How planning shows that it works: once as it starts, then for each candidate it places.
struct PlanProgress {
  void (*started)() = nullptr;
  void (*placing)(uint16_t file) = nullptr;
};

// Fills the FillTables for planCapacity() from the candidates of the file table, in table order,
// and stops early once the capacity is exactly full.
void computeFill(const PlanProgress& progress);
// The capacity that planning, the read-back and the preview work on: freeClusters, at most the
// last word of the FillTables.
uint16_t planCapacity();
// Walks the chain of the capacity: sets the placed marks, placedCount, and returns the plan's
// size in bytes (whole clusters).
int32_t readBackPlan();
