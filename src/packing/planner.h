#pragma once
// The maximal-fill planner: among the candidates, the set whose clusters come closest to the free
// clusters of the destination without exceeding them, by dynamic programming over capacities.

#include <cstdint>

// Plans the fill for freeClusters and hands over to the summary: -1 when the user aborted there,
// 0 when copying is to proceed.
int16_t planFill();
// The computation of planFill without the summary: the progress lines and the FillTables.
void computeFill();
// The capacity that planning, the read-back and the preview work on: freeClusters, at most the
// last word of the FillTables.
uint16_t planCapacity();
// True when file is found at capacity itself or along the set that capacity minus the file's
// clusters records (the test that keeps a file from being counted twice).
bool isOnChain(uint16_t capacity, uint16_t file);
// Walks the chain of the capacity: sets the placed marks, placedCount, and returns the plan's
// size in bytes (whole clusters).
int32_t readBackPlan();
