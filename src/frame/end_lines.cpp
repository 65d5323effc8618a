#include "frame/end_lines.h"

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/planner.h"
#include "packing/series_plan.h"
#include "platform/drives/disk_index.h"
#include "platform/drives/floppy_mapping.h"
#include "settings/run_state.h"

namespace {

std::string counted(uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The candidates that a blank disk like the last one checked could take, and the disks they
// need.
std::string leftInTheFolder() {
  uint32_t files = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    files += isCandidate(file) && mayPlace(fileTable[file], blankDiskClusters);
  }
  if (files == 0) return "Left in the folder: nothing to copy\n";
  uint16_t disks = forecastDisks(blankDiskClusters, blankDiskRootEntries);
  return "Left in the folder: " + counted(files, "file", "files") + " for " +
         counted(disks, "more disk", "more disks") + "\n";
}

// What became of the catalogue of the disks, when the run changed it; the reason of a failure
// alone, so that the line fits the screen.
std::string catalogueEndLine() {
  const DiskIndexReport& report = diskIndexReport();
  switch (report.outcome) {
    case DiskIndexOutcome::untouched:
      return "";
    case DiskIndexOutcome::written:
      return "Catalogue: " + report.shown + "\n";
    case DiskIndexOutcome::begunAnew:
      return "Catalogue unreadable, kept as " + report.badName + "; a new one begun\n";
    case DiskIndexOutcome::notWritten:
      return "Catalogue not written: " + report.reason + "\n";
  }
  return "";
}

}  // namespace

std::string endLines() {
  std::string lines;
  for (const WrittenFloppy& written : floppiesWritten()) {
    lines += driveLetter(written.drive) + " " + written.image.name + "  ";
    if (written.image.readable) {
      lines += counted(written.image.files, "file", "files") + ", " +
               std::to_string(written.image.bytes) + " bytes\n";
    } else {
      lines += "cannot be read now\n";
    }
  }
  if (!lines.empty()) lines += catalogueEndLine() + leftInTheFolder();
  return lines;
}
