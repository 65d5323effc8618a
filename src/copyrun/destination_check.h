#pragma once
// The checks of the destination disk: a ready floppy of at most 6000 clusters, its free clusters
// and cluster size, and whether files are already on it.

#include <cstdint>

constexpr uint16_t runOver = 0xFFFF;  // the run ends; the user has been told why
constexpr uint16_t maxDestinationClusters = 6000;

// freeClusters, or runOver.
uint16_t checkDestination();
// True when files are on the destination disk.
bool filesOnDestination();
// "Insert disk in drive X: and press ENTER." on row 19.
void writeInsertDiskPrompt();
