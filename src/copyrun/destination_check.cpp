#include "copyrun/destination_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "copyrun/run_screen.h"
#include "platform/dos.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// The errors of the check, 69 cells each.
uint16_t refuse(const char* message) {
  writeMessageRow(lowerMessageRow, message, 69, options.colorHighlight);
  restoreRunScreen(true);
  return runOver;
}

}  // namespace

void writeInsertDiskPrompt() {
  writeMessageRow(upperMessageRow, "Insert disk in drive    and press      .", 70,
                  options.colorText);
  putString(driveLetter(options.destDrive).c_str(), upperMessageRow, 26, options.colorHighlight);
  putString("ENTER", upperMessageRow, 39, options.colorHighlight);
}

uint16_t checkDestination() {
  forecastReady = false;
  seriesDiskNumber = 0;
  uint8_t drive = static_cast<uint8_t>(options.destDrive + 1);
  if (dosAllocationInfo(drive) == 0xF8) {
    return refuse("Error: The destination drive must be a floppy.");
  }
  DiskFreeSpace space = dosFreeSpace(drive);
  if (space.sectorsPerCluster == 0xFFFF && dosExtendedError() == errorSharingViolation) {
    return refuse("Error: The destination disk is in use by another program.");
  }
  if (space.sectorsPerCluster == 0xFFFF) {
    redrawRunScreen();
    writeInsertDiskPrompt();
    return refuse("Error: Drive not ready or invalid drive.");
  }
  // A cluster of 64 KiB or more has no 16-bit size; no floppy format has one, and the cluster
  // counts of the run would divide by its truncated size.
  uint32_t bytes = uint32_t{space.sectorsPerCluster} * space.bytesPerSector;
  if (space.totalClusters > maxDestinationClusters || bytes == 0 || bytes > 0xFFFF) {
    return refuse("Error: Destination drive is not in a supported format.");
  }
  // Files sharing clusters, looping or cut short: any write could destroy what is on the disk.
  if (space.damaged) {
    return refuse("Error: The destination disk is damaged; check it with fsck.fat.");
  }
  freeClusters = space.freeClusters;
  clusterBytes = static_cast<uint16_t>(bytes);
  freeRootEntries = space.freeRootEntries;
  freeRootRuns = space.freeRootRuns;
  // The copies leave the root its end mark, its last never-used entry (readers such as DOSBox
  // 0.74 read a root without one on into the data area), and a new label the first never-used
  // one, where it has them.
  bool labelToCome = options.promptLabel != 0 && !space.hasLabel;
  endMarkKept = false;
  if (freeRootEntries != noRootEntryLimit) {
    uint16_t keptBack = std::min<uint16_t>(labelToCome ? 2 : 1, space.neverUsedRootEntries);
    endMarkKept = space.neverUsedRootEntries > (labelToCome ? 1u : 0u);
    keptBack = std::min(keptBack, freeRootEntries);
    freeRootEntries = static_cast<uint16_t>(freeRootEntries - keptBack);
    if (!freeRootRuns.empty()) {
      freeRootRuns.back() = static_cast<uint16_t>(freeRootRuns.back() - std::min(keptBack, freeRootRuns.back()));
    }
  }
  // The disks to come, of a series and in the forecast: blank ones like this one, their end
  // marks and labels kept too.
  seriesDiskNumber = space.seriesNumber;
  blankDiskClusters = space.totalClusters;
  blankDiskRootEntries = space.rootEntries;
  if (space.rootEntries != noRootEntryLimit) {
    uint16_t keptBack = options.promptLabel != 0 ? 2 : 1;
    blankDiskRootEntries = space.rootEntries > keptBack
                               ? static_cast<uint16_t>(space.rootEntries - keptBack)
                               : uint16_t{0};
  }
  return freeClusters;
}

bool filesOnDestination() {
  // With /s the disk holds files when any of its folders does; the folders walked a level at a
  // time, as many as a disk can hold.
  std::vector<std::string> folders = {""};
  for (size_t at = 0; at < folders.size() && at < 65536; ++at) {
    FindData find;
    std::string pattern = driveLetter(options.destDrive) + inFolder(folders[at], "*.*");
    if (dosFindFirst(pattern, 0, find)) return true;
    if (!options.includeSubfolders) return false;
    for (bool found = dosFindFirst(pattern, attrDirectory, find); found;
         found = dosFindNext(find)) {
      if (find.found.attributes & attrDirectory) {
        folders.push_back(inFolder(folders[at], find.found.name));
      }
    }
  }
  return false;
}
