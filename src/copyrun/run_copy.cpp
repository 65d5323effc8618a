#include "copyrun/run_copy.h"

#include <cstdint>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "copyrun/copy_files.h"
#include "copyrun/destination_check.h"
#include "copyrun/run_state.h"
#include "copyrun/volume_label.h"
#include "frame/keys.h"
#include "frame/lifecycle.h"
#include "frame/options.h"
#include "options/main_screen.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "packing/priority.h"
#include "screen/screen.h"

namespace {

void endAfterEscape(const char* message) {
  putString(message, 20, 5, options.colorText);
  restoreKeyLegend(true);
}

uint16_t countCandidates() {
  uint16_t count = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) count += isCandidate(file);
  return count;
}

// Sizes in clusters of this disk. A count that does not fit in 16 bits is stored as FFFFh,
// which is larger than any capacity, so such a file is never placed.
void setClusterCounts() {
  for (uint16_t file = 1; file <= fileCount; ++file) {
    uint64_t size = fileTable[file].size < 0 ? 0 : static_cast<uint64_t>(fileTable[file].size);
    uint64_t clusters = (size + clusterBytes - 1) / clusterBytes;
    fileTable[file].clusters = clusters > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(clusters);
  }
}

uint16_t smallestClusters() {
  uint16_t smallest = 0xFFFF;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (fileTable[file].clusters < smallest) smallest = fileTable[file].clusters;
  }
  return smallest;
}

}  // namespace

void runCopy() {
  writeAbortHint();
  if (currentDrive == options.destDrive) {
    putString("Error: The        and the             drives cannot be the same.      ", 20, 5,
              options.colorText);
    putString("source", 20, 16, options.colorHighlight);
    putString("destination", 20, 31, options.colorHighlight);
    restoreKeyLegend(true);
    return;
  }
  for (int8_t column = 5; column < 75; ++column) putChar(' ', 20, column, 0);
  writeInsertDiskPrompt();
  if (!waitForEnterOrEscape()) {
    restoreKeyLegend(false);
    return;
  }
  for (uint16_t file = 1; file <= fileCount; ++file) {
    fileTable[file].flags &= static_cast<uint8_t>(~flagPlaced);
  }
  uint16_t capacity = checkDestination();
  if (capacity == runOver) return;

  if (options.filterMode == filterMasks) {
    maskMatchCount = countCandidates();
    if (maskMatchCount == 0) {
      endAfterEscape("Error: There are no files matching the masks in this directory.      ");
      return;
    }
  } else {
    taggedCount = countCandidates();
    if (taggedCount == 0) {
      endAfterEscape("Error: There are no tagged files.                                    ");
      return;
    }
  }
  setClusterCounts();
  orderByPriority();
  if (capacity < smallestClusters()) {
    endAfterEscape("Error: Even the smallest file will not fit on the destination floppy.");
    return;
  }
  if (planFill() < 0) {
    restoreKeyLegend(false);
    return;
  }
  copyPlannedFiles();
  updateTableAfterCopy();
  if (copyFailures != 0) {
    putString("Error:      planned files could not be copied; their sources are kept.", 20, 5,
              options.colorHighlight);
    int8_t digits = copyFailures >= 1000 ? 4 : copyFailures >= 100 ? 3 : copyFailures >= 10 ? 2 : 1;
    putInt(static_cast<int16_t>(copyFailures), 20, static_cast<int8_t>(16 - digits),
           options.colorHighlight);
    waitAtEscapeHint();  // the run goes on: the options screen stays hidden
    writeAbortHint();
  }
  if (options.promptLabel != 0) promptVolumeLabel();
  restoreKeyLegend(false);
}

void updateTableAfterCopy() {
  if (options.deleteSource != 0) {
    uint16_t kept = 0;
    for (uint16_t file = 1; file <= fileCount; ++file) {
      if (fileTable[file].flags & flagPlaced) continue;
      if (++kept != file) fileTable[kept] = fileTable[file];
    }
    fileCount = kept;
  } else {
    for (uint16_t file = 1; file <= fileCount; ++file) {
      if (fileTable[file].flags & flagPlaced) fileTable[file].flags = 0;
    }
  }
}
