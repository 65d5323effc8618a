#include "frame/end_lines.h"

#include <vector>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/plan_candidates.h"
#include "packing/series_plan.h"
#include "platform/drives/disk_index.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/unicode.h"
#include "settings/run_state.h"

namespace {

constexpr size_t lineColumns = 80;
constexpr size_t largerFilesNamed = 10;

// Only 1 takes the singular: 0 gives "0 files" and 1 gives "1 file".
std::string counted(uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A line as a terminal shows it safely: control characters and bytes that are not UTF-8 as
// '?', and with `cut` at most 80 columns (a character a column), a longer line cut with "...".
std::string printable(const std::string& line, bool cut = true) {
  std::vector<std::string> characters;
  for (size_t at = 0; at < line.size();) {
    Utf8Step step = nextUtf8(line, at);
    bool control = step.point < 0x20 || (step.point >= 0x7F && step.point < 0xA0);
    characters.push_back(step.invalidByte || control ? "?" : line.substr(at, step.length));
    at += step.length;
  }
  if (cut && characters.size() > lineColumns) {
    characters.resize(lineColumns - 3);
    characters.push_back("...");
  }
  std::string shown;
  for (const std::string& character : characters) shown += character;
  return shown + "\n";
}

// The file's name in the source folder: its host name, else its DOS name.
std::string sourceName(const FileEntry& entry) { return hostPathOf(entry); }

// A blank disk like the last one checked cannot take the entry: its clusters or its root
// entries are more than such a disk has.
bool largerThanADisk(const FileEntry& entry) {
  uint16_t entries = entry.rootEntries == 0 ? 1 : entry.rootEntries;
  return !mayPlace(entry, blankDiskClusters) || entries > blankDiskRootEntries;
}

// One line for each of the first ten candidates no disk takes, then their count past those.
std::string largerThanADiskLines(uint32_t& others) {
  std::string lines;
  uint32_t larger = 0;
  others = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isChosenByFilter(file)) continue;
    if (!largerThanADisk(fileTable[file])) {
      ++others;
      continue;
    }
    if (++larger <= largerFilesNamed) {
      lines += printable("Larger than a disk: " + sourceName(fileTable[file]) + " (" +
                         std::to_string(fileTable[file].size) + " bytes)");
    }
  }
  if (larger > largerFilesNamed) {
    lines += "Larger than a disk: " +
             counted(larger - static_cast<uint32_t>(largerFilesNamed), "more file", "more files") +
             "\n";
  }
  return lines;
}

// What the scan left out of the table: the folders beneath the source (without /s), the files
// whose folders DOS cannot reach and the folders that could not be read (with /s), and the
// files past the table's last slot.
std::string leftOutLines() {
  std::string lines;
  const FolderCensus& folders = scanLeftOut.folders;
  if (folders.folders != 0) {
    std::string line = "Folders left alone: " + std::to_string(folders.folders) + " (" +
                       counted(folders.files, "file", "files") + ")";
    const std::string hint = " (diskcram /s takes them)";
    if (line.size() + hint.size() <= 80) line += hint;
    lines += line + "\n";
  }
  if (scanLeftOut.filesTooDeep != 0) {
    lines += "Path too deep for DOS: " + counted(scanLeftOut.filesTooDeep, "file", "files") + "\n";
  }
  if (scanLeftOut.foldersNotReadable != 0) {
    lines += "Folders not readable: " + std::to_string(scanLeftOut.foldersNotReadable) + "\n";
  }
  if (scanLeftOut.filesNotRead != 0) {
    lines += "Not read: " + counted(scanLeftOut.filesNotRead, "file", "files") + " past the first " +
             std::to_string(maxFiles) + " of the folder\n";
  }
  return lines;
}

// The candidates that a blank disk like the last one checked could take, and the disks they
// need.
std::string leftInTheFolder(uint32_t files) {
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

// What the run's writes freed on a disk that a cut had left there; nothing when they freed
// nothing.
std::string repairedLine(const VolumeRepair& repaired) {
  std::string freed;
  if (repaired.lostBytes != 0) freed = std::to_string(repaired.lostBytes) + " bytes in lost chains";
  if (repaired.orphanedParts != 0) {
    freed += (freed.empty() ? "" : ", ") +
             counted(repaired.orphanedParts, "orphaned name part", "orphaned name parts");
  }
  return freed.empty() ? "" : "   repaired: " + freed + "\n";
}

}  // namespace

std::string endLines() {
  std::string lines;
  for (const WrittenFloppy& written : floppiesWritten()) {
    // The image's path is the user's, whatever bytes it holds: printed safely too, never cut,
    // so that the counts after it stay.
    lines += printable(driveLetter(written.drive) + " " + written.image.name + "  " +
                       (written.image.readable
                            ? counted(written.image.files, "file", "files") + ", " +
                                  std::to_string(written.image.bytes) + " bytes"
                            : std::string("cannot be read now")),
                       false);
    lines += repairedLine(written.image.repaired);
  }
  // Only a disk check tells how large a disk is: before one, nothing is said of the folder.
  if (blankDiskClusters == 0) return lines;
  // Files moved in after the last check have no clusters counted yet.
  setClusterCounts(clusterBytes);
  uint32_t left = 0;
  lines += largerThanADiskLines(left);
  lines += leftOutLines();
  return lines + catalogueEndLine() + leftInTheFolder(left);
}
