#include "packing/series_forecast.h"

#include <algorithm>

#include "packing/plan_candidates.h"
#include "packing/plan_within_entries.h"

namespace {

// The order's key of a file, larger first: its clusters and entries each weighed by a disk's,
// summed; or its entries, then its clusters.
uint64_t orderKey(int order, uint32_t clusters, uint32_t entries, BlankDisk disk) {
  if (order == 0) return uint64_t{clusters} * disk.entries + uint64_t{entries} * disk.clusters;
  return uint64_t{entries} << 32 | clusters;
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

// The files by the share of a disk's clusters they take over the share of its entries, the
// files that are mostly entries first; ties by name.
template <class File>
void sortByWeight(std::vector<File>& files, const std::vector<uint16_t>& ranks,
                  uint16_t File::*id) {
  std::sort(files.begin(), files.end(), [&](const File& a, const File& b) {
    uint64_t weightA = uint64_t{a.clusters} * b.entries;
    uint64_t weightB = uint64_t{b.clusters} * a.entries;
    if (weightA != weightB) return weightA < weightB;
    return ranks[a.*id] < ranks[b.*id];
  });
}

// One disk of the balanced fill: from both ends of the files by weight, those not `gone`, the
// end of cluster-heavy files while the disk holds fewer clusters for its entries than the files
// left before it (`restClusters` for `restEntries`), else the other; a file that does not fit
// is passed over for this disk. Each file taken is told to `take(place)`.
template <class File, class Take>
void fillBalanced(const std::vector<File>& byWeight, std::vector<uint8_t>& gone,
                  uint32_t clusters, uint32_t entries, uint64_t restClusters,
                  uint64_t restEntries, const Take& take) {
  size_t low = 0, high = byWeight.size();  // the places not looked at yet
  uint64_t usedClusters = 0, usedEntries = 0;
  while (low < high) {
    const bool clusterHeavy = usedClusters * restEntries <= usedEntries * restClusters;
    const size_t place = clusterHeavy ? --high : low++;
    const File& file = byWeight[place];
    if (gone[place] || file.clusters > clusters - usedClusters ||
        file.entries > entries - usedEntries) {
      continue;
    }
    gone[place] = 1;
    usedClusters += file.clusters;
    usedEntries += file.entries;
    take(place);
  }
}

// The balanced fill of the files not taken onto blank disks: their count, or most + 1.
uint32_t balancedDisks(const std::vector<FitFile>& byWeight, const std::vector<uint8_t>& taken,
                       BlankDisk disk, uint32_t most, std::vector<uint8_t>& gone) {
  gone.resize(byWeight.size());
  uint64_t restClusters = 0, restEntries = 0;
  for (size_t place = 0; place < byWeight.size(); ++place) {
    gone[place] = taken[byWeight[place].id];
    if (gone[place]) continue;
    restClusters += byWeight[place].clusters;
    restEntries += byWeight[place].entries;
  }
  uint32_t disks = 0;
  while (restEntries > 0) {
    if (disks == most) return most + 1;
    ++disks;
    uint64_t clustersBefore = restClusters, entriesBefore = restEntries;
    fillBalanced(byWeight, gone, disk.clusters, disk.entries, clustersBefore, entriesBefore,
                 [&](size_t place) {
                   restClusters -= byWeight[place].clusters;
                   restEntries -= byWeight[place].entries;
                 });
  }
  return disks;
}

// First-fit of the files not taken onto blank disks: their count, or most + 1.
uint32_t firstFitDisks(const std::vector<FitFile>& order, const std::vector<uint8_t>& taken,
                       BlankDisk disk, uint32_t most, std::vector<uint32_t>& left) {
  left.clear();  // per disk: clusters left in the high half, entries left in the low
  size_t open = 0;  // the disks before it are full in clusters or entries
  for (const FitFile& file : order) {
    if (taken[file.id]) continue;
    size_t at = open;
    while (at < left.size() &&
           ((left[at] >> 16) < file.clusters || (left[at] & 0xFFFF) < file.entries)) {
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
  forecast.byWeight = files;
  sortByWeight(forecast.byWeight, forecast.ranks, &FitFile::id);
  return forecast;
}

uint32_t disksForRest(const SeriesForecast& forecast, const std::vector<uint8_t>& taken,
                      uint32_t most) {
  uint32_t least =
      balancedDisks(forecast.byWeight, taken, forecast.disk, most, forecast.gone);
  for (const std::vector<FitFile>& order : forecast.orders) {
    if (least == 0) break;
    least = std::min(least, firstFitDisks(order, taken, forecast.disk, least - 1,
                                          forecast.disksLeft));
  }
  return least;
}

std::vector<std::vector<uint16_t>> firstDisksOfPolicies(const SeriesForecast& forecast,
                                                        const std::vector<PlanFile>& files,
                                                        uint16_t clusters, uint16_t entries,
                                                        SeriesNeeds rest) {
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
    disks.push_back(std::move(disk));
  }
  sortByWeight(sorted, forecast.ranks, &PlanFile::file);
  std::vector<uint8_t> gone(sorted.size(), 0);
  std::vector<uint16_t> balanced;
  fillBalanced(sorted, gone, clusters, entries, rest.clusters, rest.entries,
               [&](size_t place) { balanced.push_back(sorted[place].file); });
  disks.push_back(std::move(balanced));
  for (std::vector<uint16_t>& disk : disks) {
    std::sort(disk.rbegin(), disk.rend());  // last in table order first, as a chain
  }
  return disks;
}

uint32_t literalDisks(std::vector<SeriesFile> table, BlankDisk disk, uint32_t most) {
  for (uint32_t disks = 0;; ++disks) {
    SeriesNeeds needs = pendingNeeds(table, disk);
    if (needs.entries == 0) return disks;
    if (disks + leastDisks(needs, disk) > most) return most + 1;
    std::vector<uint16_t> plan =
        planOfFiles(blankDiskCandidates(table, disk), disk.clusters, disk.entries);
    copyOffAndReorder(table, plan);
  }
}
