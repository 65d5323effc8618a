/*
 * Holds the run's shared values, as they stand until other code sets them.
 */
#include "settings/run_state.h"

uint8_t currentDrive = 0;
bool vgaPresent = false;
uint16_t freeClusters = 0;
uint16_t clusterBytes = 0;
// Starts as no limit, since 0 would mean a root without room.
uint16_t freeRootEntries = noRootEntryLimit;
std::vector<uint16_t> freeRootRuns;
uint16_t taggedCount = 0;
uint16_t maskMatchCount = 0;
void (*afterCopyRun)() = nullptr;
bool keepFileDates = false;
uint16_t seriesDiskNumber = 0;
uint16_t blankDiskClusters = 0;
uint16_t blankDiskRootEntries = 0;
bool endMarkKept = false;
uint16_t disksAfterThis = 0;
uint16_t planDirectoryClusters = 0;
bool forecastReady = false;
