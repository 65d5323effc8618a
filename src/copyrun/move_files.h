#pragma once
// Files already on the destination: leave them, or move them all into the source directory and
// the file table.

#include <cstdint>

// 0 to go on with the run, or FFFFh to end it.
uint16_t handleFilesOnDestination();
