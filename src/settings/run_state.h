#pragma once
// What the program learns about its machine at start and about the destination in each copy
// run, read by every floor above.

#include <cstdint>
#include <vector>

extern uint8_t currentDrive;     // the source drive, the one current at start; 0 = A:
extern bool vgaPresent;          // the display combination reports a VGA: the effects run
extern uint16_t freeClusters;    // free clusters of the destination, learnt by the disk check
extern uint16_t clusterBytes;    // bytes per cluster of the destination
extern uint16_t freeRootEntries; // root entries of the destination new files may take
constexpr uint16_t noRootEntryLimit = 0xFFFF;  // freeRootEntries of a folder without a fixed root
// The runs of free root entries that freeRootEntries counts, in directory order (the label's
// entry taken off the last when a label is to come): each copy takes its entries side by side
// in the first run with room. Empty when the check learnt none: then one run of freeRootEntries.
extern std::vector<uint16_t> freeRootRuns;
extern uint16_t taggedCount;     // candidates of the run under Tags
extern uint16_t maskMatchCount;  // candidates of the run under Masks
extern void (*afterCopyRun)();   // called at the end of every copy run, when set
// DISKCRAM_DATES=source: a copy and a moved file keep their file's write date and time.
extern bool keepFileDates;

// A destination that is one image of a numbered series: its disk is planned so that all the
// candidates need the fewest disks, every later disk taken as a blank one of this shape.
extern uint16_t seriesDiskNumber;      // the image's number in its series; 0: no series
extern uint16_t blankDiskClusters;     // clusters (of this disk's size) of a later blank disk
extern uint16_t blankDiskRootEntries;  // its root entries for files: less its end mark's, and
                                       // the label's when the label prompt is on
// The check kept this disk's end mark out of freeRootEntries and freeRootRuns (the root's last
// never-used entry, which readers that stop at it need), and the blank disks' out of
// blankDiskRootEntries: a series gives it back on the disks that need it for their fewest.
extern bool endMarkKept;
// What planning a series disk forecasts: the disks the candidates still need after this one
// once its plan is copied (0 when nothing is left, and for a destination that is no series).
extern uint16_t disksAfterThis;
extern bool forecastReady;  // disksAfterThis is the forecast of the disk last checked
// The clusters the plan's folders' directories take on the disk beside its files (with /s; 0
// for a plan of the root's files).
extern uint16_t planDirectoryClusters;
