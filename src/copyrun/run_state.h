#pragma once
// The state of the current copy run that other subsystems read.

#include <cstdint>

extern uint16_t freeClusters;  // free clusters of the destination, learnt by the disk check
extern uint16_t clusterBytes;  // bytes per cluster of the destination
extern uint16_t taggedCount;   // candidates of the run under Tags
extern uint16_t maskMatchCount;  // candidates of the run under Masks
extern uint16_t copyFailures;    // planned files of the run whose copy did not complete
extern uint16_t sourcesGone;     // planned files that were no longer in the source directory
