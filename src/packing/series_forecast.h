#pragma once
// The disks that the files of a series still need after some plan, as counted by completion
// policies simulated to the end on blank disks. Every policy is memoryless: its disks after the
// first are its own packing of what the first leaves, so a disk planned with a policy's first
// disk never needs more disks than the policy counted.
//
// The policies: first-fit decreasing over both limits (a file goes onto the first disk with
// room for its clusters and its entries), by four orders: clusters and entries each weighed by
// a disk's, their sum, the larger of the two, clusters first and entries first; ties by name,
// so that the order is the same whatever the table order. And the literal planner itself, disk
// by disk, as the runs to come would plan without a series.

#include <cstdint>
#include <vector>

#include "packing/series_table.h"

struct PlanFile;

struct FitFile {
  uint16_t id;  // SeriesFile::id
  uint16_t clusters;
  uint16_t entries;
};

constexpr int fitOrders = 4;

struct SeriesForecast {
  BlankDisk disk;
  std::vector<FitFile> orders[fitOrders];  // the pending files that fit a blank disk
  std::vector<uint16_t> ranks;             // name ranks by id
  mutable std::vector<uint32_t> disksLeft; // work memory: clusters and entries left per disk
};

SeriesForecast makeSeriesForecast(const std::vector<SeriesFile>& table, BlankDisk disk);

// The least count of the first-fit policies for the pending files but those `taken` (by id),
// or most + 1 as soon as every policy needs more than `most`.
uint32_t disksForRest(const SeriesForecast& forecast, const std::vector<uint8_t>& taken,
                      uint32_t most);

// The first disk of each first-fit order when that disk takes `files` (its candidates, each
// fitting it) within `clusters` and `entries`: the files in the order that fit in turn.
std::vector<std::vector<uint16_t>> firstDisksOfOrders(const SeriesForecast& forecast,
                                                      const std::vector<PlanFile>& files,
                                                      uint16_t clusters, uint16_t entries);

// The disks the literal planner takes for the pending files of `table`, disk after disk, each
// run's table update and priority order between them; `most` + 1 as soon as it is sure to need
// more than `most`.
uint32_t literalDisks(std::vector<SeriesFile> table, BlankDisk disk, uint32_t most);
