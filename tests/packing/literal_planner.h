#pragma once
// The planner in its plain form: an upward walk over the capacities with the chain test
// on every improvement and the record of j - 1 copied when the file is already in the set.
// Slow on long chains; the reference the planner is compared with.

#include <cstdint>
#include <vector>

// Fills bestFill, lastFile and restCapacity for the capacity freeClusters from the candidates of
// the file table and returns the files it considered (those a progress line would show).
std::vector<uint16_t> literalFill();
