#include "packing/series_forecast.h"

#include <algorithm>

#include "packing/fill_tables.h"
#include "packing/plan_files.h"
#include "packing/planner.h"

namespace {

// The order's key of a file, larger first.
uint64_t orderKey(int order, uint32_t clusters, uint32_t entries, BlankDisk disk) {
  const uint64_t byClusters = uint64_t{clusters} * disk.entries;
  const uint64_t byEntries = uint64_t{entries} * disk.clusters;
  switch (order) {
    case 0:
      return byClusters + byEntries;
    case 1:
      return std::max(byClusters, byEntries) << 32 | std::min(byClusters, byEntries);
    case 2:
      return uint64_t{clusters} << 32 | entries;
    default:
      return uint64_t{entries} << 32 | clusters;
  }
}

template <class File>
void sortForOrder(std::vector<File>& files, int order, BlankDisk disk,
                  const std::vector<uint16_t>& ranks, uint16_t File::*id) {
  std::sort(files.begin(), files.end(), [&](const File& a, const File& b) {
    uint64_t keyA = orderKey(order, a.clusters, a.entries, disk);
    uint64_t keyB = orderKey(order, b.clusters, b.entries, disk);
    if (keyA != keyB) return keyA > keyB;
    return ranks[a.*id] < ranks[b.*id];
  });
}

// First-fit of the files not taken onto blank disks: their count, or most + 1.
uint32_t firstFitDisks(const std::vector<FitFile>& order, const std::vector<uint8_t>& taken,
                       BlankDisk disk, uint32_t most, std::vector<uint32_t>& left) {
  left.clear();  // per disk: clusters left in the high half, entries left in the low
  size_t open = 0;  // the disks before it are full in clusters or entries
  for (const FitFile& file : order) {
    if (taken[file.id]) continue;
    size_t at = open;
    while (at < left.size() && ((left[at] >> 16) < file.clusters || (left[at] & 0xFFFF) < file.entries)) {
      ++at;
    }
    if (at == left.size()) {
      if (left.size() >= most) return most + 1;
      left.push_back(uint32_t{disk.clusters} << 16 | disk.entries);
    }
    left[at] -= uint32_t{file.clusters} << 16 | file.entries;
    while (open < left.size() && ((left[open] >> 16) == 0 || (left[open] & 0xFFFF) == 0)) ++open;
  }
  return static_cast<uint32_t>(left.size());
}

}  // namespace

SeriesForecast makeSeriesForecast(const std::vector<SeriesFile>& table, BlankDisk disk) {
  SeriesForecast forecast;
  forecast.disk = disk;
  uint16_t lastId = 0;
  for (const SeriesFile& file : table) lastId = std::max(lastId, file.id);
  forecast.ranks.assign(lastId + 1u, 0);
  std::vector<FitFile> files;
  for (const SeriesFile& file : table) {
    forecast.ranks[file.id] = file.nameRank;
    if (file.pending && fitsBlankDisk(file, disk)) {
      files.push_back({file.id, file.clusters, file.entries});
    }
  }
  for (int order = 0; order < fitOrders; ++order) {
    forecast.orders[order] = files;
    sortForOrder(forecast.orders[order], order, disk, forecast.ranks, &FitFile::id);
  }
  return forecast;
}

uint32_t disksForRest(const SeriesForecast& forecast, const std::vector<uint8_t>& taken,
                      uint32_t most) {
  uint32_t least = most + 1;
  for (const std::vector<FitFile>& order : forecast.orders) {
    if (least == 0) break;
    least = std::min(least, firstFitDisks(order, taken, forecast.disk, least - 1,
                                          forecast.disksLeft));
  }
  return least;
}

std::vector<std::vector<uint16_t>> firstDisksOfOrders(const SeriesForecast& forecast,
                                                      const std::vector<PlanFile>& files,
                                                      uint16_t clusters, uint16_t entries) {
  std::vector<std::vector<uint16_t>> disks;
  std::vector<PlanFile> sorted = files;
  for (int order = 0; order < fitOrders; ++order) {
    sortForOrder(sorted, order, forecast.disk, forecast.ranks, &PlanFile::file);
    std::vector<uint16_t> disk;
    uint32_t clustersLeft = clusters, entriesLeft = entries;
    for (const PlanFile& file : sorted) {
      if (file.clusters > clustersLeft || file.entries > entriesLeft) continue;
      clustersLeft -= file.clusters;
      entriesLeft -= file.entries;
      disk.push_back(file.file);
    }
    std::sort(disk.rbegin(), disk.rend());  // last in table order first, as a chain
    disks.push_back(std::move(disk));
  }
  return disks;
}

uint32_t literalDisks(std::vector<SeriesFile> table, BlankDisk disk, uint32_t most) {
  const uint16_t capacity = std::min<uint16_t>(disk.clusters, fillTableWords - 1);
  for (uint32_t disks = 0;; ++disks) {
    SeriesNeeds needs = pendingNeeds(table, disk);
    if (needs.entries == 0) return disks;
    if (disks + leastDisks(needs, disk) > most) return most + 1;
    std::vector<uint16_t> plan = planOfFiles(blankDiskCandidates(table, disk), capacity, disk.entries);
    copyOffAndReorder(table, plan);
  }
}
