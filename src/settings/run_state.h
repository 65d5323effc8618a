#pragma once
// What the program learns about its machine at start and about the destination in each copy
// run, read by every floor above.

#include <cstdint>

extern uint8_t currentDrive;     // the source drive, the one current at start; 0 = A:
extern bool vgaPresent;          // the display combination reports a VGA: the effects run
extern uint16_t freeClusters;    // free clusters of the destination, learnt by the disk check
extern uint16_t clusterBytes;    // bytes per cluster of the destination
extern uint16_t freeRootEntries; // root entries of the destination new files may take
constexpr uint16_t noRootEntryLimit = 0xFFFF;  // freeRootEntries of a folder without a fixed root
extern uint16_t taggedCount;     // candidates of the run under Tags
extern uint16_t maskMatchCount;  // candidates of the run under Masks
extern void (*afterCopyRun)();   // called at the end of every copy run, when set
