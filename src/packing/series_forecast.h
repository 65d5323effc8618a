#pragma once
// The disks that the files of a series still need after some plan, as counted by completion
// policies simulated to the end on blank disks. Every policy is memoryless: its disks after the
// first are its own packing of what the first leaves, so a disk planned with a policy's first
// disk never needs more disks than the policy counted.
//
// The policies: the balanced fill, disk by disk, which takes files from both ends of the order
// of their clusters for their entries, keeping each disk's clusters for its entries near those
// of the files left; first-fit decreasing over both limits (a file goes onto the first disk
// with room for its clusters and its entries), by two orders: the sum of clusters and entries
// each weighed by a disk's, and entries first. Ties go by name, so that an order is the same
// whatever the table order. And the literal planner itself, disk by disk, as the runs to come
// would plan without a series.

#include <cstdint>
#include <vector>

#include "packing/series_table.h"

struct PlanFile;

struct FitFile {
  uint16_t id;  // SeriesFile::id
  uint16_t clusters;
  uint16_t entries;
};

constexpr int fitOrders = 2;

struct SeriesForecast {
  BlankDisk disk;
  std::vector<FitFile> orders[fitOrders];  // the pending files that fit a blank disk
  std::vector<FitFile> byWeight;           // the same for the balanced fill
  std::vector<uint16_t> ranks;             // name ranks by id
  mutable std::vector<uint32_t> disksLeft; // work memory: clusters and entries left per disk
  mutable std::vector<uint8_t> gone;       // work memory: the files the balanced fill took
};

SeriesForecast makeSeriesForecast(const std::vector<SeriesFile>& table, BlankDisk disk);

// The least count of the balanced and first-fit policies for the pending files but those
// `taken` (by id), or most + 1 as soon as every policy needs more than `most`.
uint32_t disksForRest(const SeriesForecast& forecast, const std::vector<uint8_t>& taken,
                      uint32_t most);

// The first disk of each of those policies when that disk takes `files` (its candidates, each
// fitting it) within `clusters` and `entries`, `rest` being what the pending files need: last
// in table order first.
std::vector<std::vector<uint16_t>> firstDisksOfPolicies(const SeriesForecast& forecast,
                                                        const std::vector<PlanFile>& files,
                                                        uint16_t clusters, uint16_t entries,
                                                        SeriesNeeds rest);

// The disks the literal planner takes for the pending files of `table`, disk after disk, each
// run's table update and priority order between them; `most` + 1 as soon as it is sure to need
// more than `most`.
uint32_t literalDisks(std::vector<SeriesFile> table, BlankDisk disk, uint32_t most);
