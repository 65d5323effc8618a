#pragma once
// The catalogue of the disks, a host file: catalogue.csv in the program's data folder, or the
// file DISKCRAM_CATALOGUE names (DISKCRAM_CATALOGUE= keeps none). After a disk's pass is
// committed its rows are replaced (disk_index_rows.h), the whole file written anew: under an
// flock of catalogue.csv.lock from the read to the rename, into catalogue.csv.<pid>.tmp beside
// it, synced and renamed over it, so that two programs never lose each other's rows and a kill
// or a power cut leaves the old catalogue or the new one. One that does not parse is kept as
// catalogue.csv.bad and a new one begun. Nothing of it stops or fails a copy: what went wrong is
// told in the lines printed at the end.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/disk_index_rows.h"
#include "platform/drives/floppy_mapping.h"

struct DiskIndexPlace {
  std::filesystem::path file;  // absolute
  std::string shown;           // as the end lines name it (shown_path.h)
};

// DISKCRAM_CATALOGUE (a relative path from the start folder), else catalogue.csv in the data
// folder; nothing when the variable is empty or no data folder is known.
std::optional<DiskIndexPlace> diskIndexPlace(const FloppyMappingInputs& inputs);

// The catalogue the updates go to from now on; nothing keeps none (the program in-process in
// the tests). What earlier updates reported is forgotten.
void useDiskIndex(std::optional<DiskIndexPlace> place);
bool diskIndexInUse();
// Removes the temporary files beside the catalogue `file` of updates whose process no longer
// runs (catalogue.csv.<pid>.tmp).
void removeStaleIndexTemporaries(const std::filesystem::path& file);
// The program's start: the catalogue of the environment, stale temporary files removed.
void setUpDiskIndex();

// Replaces the rows of `disk` by its files, those the pass wrote with their `sums`.
void updateDiskIndex(const DiskListing& disk, const std::vector<WrittenSum>& sums);

enum class DiskIndexOutcome : uint8_t { untouched, written, begunAnew, notWritten };

// What the updates of the run came to: the worst of them, a failure before a catalogue begun
// anew before one written.
struct DiskIndexReport {
  DiskIndexOutcome outcome = DiskIndexOutcome::untouched;
  std::string shown;    // the catalogue, as the end lines name it
  std::string badName;  // begunAnew: the name the one that did not parse is kept under
  std::string reason;   // notWritten: why, as the system says it ("Read-only file system")
};
const DiskIndexReport& diskIndexReport();
