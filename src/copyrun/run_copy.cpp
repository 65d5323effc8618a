#include "copyrun/run_copy.h"

#include <cstdint>
#include <string>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "copyrun/copy_files.h"
#include "copyrun/destination_check.h"
#include "copyrun/destination_names.h"
#include "copyrun/move_files.h"
#include "copyrun/plan_step.h"
#include "copyrun/volume_label.h"
#include "packing/priority.h"
#include "platform/dos.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// The run's own errors, 69 cells each.
void endAfterEscape(const char* message) {
  writeMessageRow(lowerMessageRow, message, 69, options.colorText);
  restoreRunScreen(true);
}

uint16_t countCandidates() {
  uint16_t count = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) count += isCandidate(file);
  return count;
}

// A count of files on `row`: "Error: ", the count and the message in the singular or the
// plural.
void writeCountMessage(int8_t row, uint16_t count, const char* one, const char* many) {
  std::string text = "Error: " + std::to_string(count) + (count == 1 ? one : many);
  writeMessageRow(row, text.c_str(), 70, options.colorHighlight);
}

// What went wrong with single files, on the message rows; the run goes on after Escape with
// the options screen still hidden.
void reportFileFailures() {
  if (copyFailures == 0 && sourcesGone == 0) return;
  int8_t row = lowerMessageRow;
  if (copyFailures != 0) {
    writeCountMessage(row, copyFailures,
                      " planned file could not be copied; its source is kept.",
                      " planned files could not be copied; their sources are kept.");
    row = upperMessageRow;
  }
  if (sourcesGone != 0) {
    writeCountMessage(row, sourcesGone,
                      " planned file was no longer in the source directory.",
                      " planned files were no longer in the source directory.");
  }
  waitAtEscapeHint();
  writeAbortHint();
}

// Checks the disk, asks what becomes of the files on it and, once they were moved, checks it
// again, until the files are left or none are on it: its free clusters, or runOver.
uint16_t checkedCapacity() {
  for (;;) {
    uint16_t capacity = checkDestination();
    if (capacity == runOver || !filesOnDestination()) return capacity;
    FilesHandled handled = handleFilesOnDestination();
    if (handled == FilesHandled::ended) return runOver;
    if (handled == FilesHandled::left) return capacity;
  }
}

uint16_t smallestClusters() {
  uint16_t smallest = 0xFFFF;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (fileTable[file].clusters < smallest) smallest = fileTable[file].clusters;
  }
  return smallest;
}

// The steps of one run, from the abort hint to the label.
void runSteps() {
  writeAbortHint();
  if (currentDrive == options.destDrive) {
    writeMessageRow(lowerMessageRow,
                    "Error: The        and the             drives cannot be the same.", 70,
                    options.colorText);
    putString("source", lowerMessageRow, 16, options.colorHighlight);
    putString("destination", lowerMessageRow, 31, options.colorHighlight);
    restoreRunScreen(true);
    return;
  }
  putBlanks(lowerMessageRow, messageColumn, 70);
  writeInsertDiskPrompt();
  if (!waitForEnterOrEscape()) {
    restoreRunScreen(false);
    return;
  }
  for (uint16_t file = 1; file <= fileCount; ++file) {
    fileTable[file].flags &= static_cast<uint8_t>(~(flagPlaced | flagHeld | flagGone));
  }
  uint16_t capacity = checkedCapacity();
  if (capacity == runOver) return;

  uint16_t& candidates = options.filterMode == filterMasks ? maskMatchCount : taggedCount;
  candidates = countCandidates();
  if (candidates == 0) {
    endAfterEscape(options.filterMode == filterMasks
                       ? "Error: There are no files matching the masks in this directory."
                       : "Error: There are no tagged files.");
    return;
  }
  // The files left on the disk keep their names: a candidate of the same name is not planned.
  // The summary's "of" figure still counts it, so that no candidate goes unmentioned.
  judgeNamesOnDestination();
  setClusterCounts(clusterBytes);
  orderByPriority();
  if (capacity < smallestClusters()) {
    endAfterEscape("Error: Even the smallest file will not fit on the destination floppy.");
    return;
  }
  if (freeRootEntries == 0) {  // room for data, but no entry to name a file by
    endAfterEscape("Error: The root directory of the destination floppy is full.");
    return;
  }
  if (planFill() < 0) {
    restoreRunScreen(false);
    return;
  }
  copyPlannedFiles();
  updateTableAfterCopy();
  reportFileFailures();
  if (options.promptLabel != 0) promptVolumeLabel();
  restoreRunScreen(false);
}

}  // namespace

void runCopy(const RunScreen& screen) {
  setRunScreen(&screen);
  runSteps();
  dosResetDisk();  // the floppy is written out and let go until the next run
  setRunScreen(nullptr);
  if (afterCopyRun) afterCopyRun();
}

// Entries whose file is gone from the source directory leave the table either way.
void updateTableAfterCopy() {
  uint8_t removed = options.deleteSource != 0 ? flagPlaced | flagGone : flagGone;
  uint16_t kept = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    if (entry.flags & removed) continue;
    if (entry.flags & flagPlaced) entry.flags = 0;
    entry.flags &= static_cast<uint8_t>(~flagHeld);
    if (++kept != file) fileTable[kept] = entry;
  }
  fileCount = kept;
}
