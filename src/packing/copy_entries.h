#pragma once
// The root directory entries that copying a file takes on the destination, which the planner
// counts against the free entries of the run.

#include <cstdint>

#include "settings/run_state.h"

// The entries of one file (1 to 21), by its number in the file table.
using EntriesOf = uint16_t (*)(uint16_t file);

// The entries the run found the file's copy takes (its short entry and long-name parts).
uint16_t rootEntriesOf(uint16_t file);
