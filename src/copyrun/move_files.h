#pragma once
// Files already on the destination: leave them, or move them all into the source directory and
// the file table.

#include <cstdint>

#include "platform/dos.h"

// 0 to go on with the run, or FFFFh to end it.
uint16_t handleFilesOnDestination();
// Moves one file found on the destination; true when its copy in the source directory is
// complete and the destination's file is gone.
bool moveFileToSource(const FindEntry& found, uint16_t counter);
