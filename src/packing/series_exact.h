#pragma once
// The plan of a series of few files, exact: the fewest disks over every way to share the files
// out, every blank disk within its clusters and its root entries, this disk within its free
// clusters and its runs of free root entries. Over the subsets of the files, in table order:
// those a blank disk takes, the fewest blank disks each subset needs (one disk holds its first
// file, with some set of the others that fits beside it, the rest as few as they need), then
// every set this disk may take with the fewest blank disks its rest needs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "packing/series_table.h"

struct PlanFile;

// The most files (this disk's candidates and the pending files a blank disk takes) for which
// the plan is exact: 3^14 / 2 steps, a few milliseconds.
constexpr size_t exactSeriesFiles = 14;

// The fewest blank disks for the pending files of `table` that a blank `disk` takes; nothing
// when they are more than exactSeriesFiles.
std::optional<uint32_t> exactDisks(const std::vector<SeriesFile>& table, BlankDisk disk);

struct ExactSeriesPlan {
  std::vector<uint16_t> files;  // last in table order first
  uint32_t disksAfter = 0;      // the fewest blank disks its rest needs
};

// This disk's plan among `here` (its candidates in table order, each within `capacity` clusters
// and the longest of `runs`), the pending files of `table` (in table order) going onto blank
// disks after it: a set whose rest needs the fewest blank disks; among those the fuller disk,
// then the set first in the priority order (plan_within_entries.h), which makes it the literal plan
// whenever that needs the fewest. Nothing when the files are more than exactSeriesFiles.
std::optional<ExactSeriesPlan> exactSeriesPlan(const std::vector<SeriesFile>& table,
                                               BlankDisk disk, const std::vector<PlanFile>& here,
                                               uint16_t capacity,
                                               const std::vector<uint16_t>& runs);
