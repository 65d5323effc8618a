#include "packing/series_exact.h"

#include <algorithm>
#include <bit>

#include "packing/free_entry_runs.h"
#include "packing/plan_candidates.h"
#include "packing/plan_within_entries.h"

namespace {

// The sums and counts of the subsets take the place of the rows of the plan within the entries.
static_assert((size_t{1} << exactSeriesFiles) * (2 * sizeof(uint32_t) + sizeof(uint8_t)) <=
              rootPlanMemory);

constexpr uint8_t noCount = 0xFF;

// The files of an exact plan in table order, bit n for file n, and the clusters and entries of
// every subset of them.
struct Subsets {
  std::vector<const SeriesFile*> files;
  uint32_t blank = 0;  // the pending files a blank disk takes
  uint32_t here = 0;   // this disk's candidates
  std::vector<uint32_t> clusters, entries;
};

// The files of `table` that a blank disk or this disk (`here`, in the table's order) may take;
// nothing when they are more than exactSeriesFiles.
std::optional<Subsets> subsetsOf(const std::vector<SeriesFile>& table, BlankDisk disk,
                                 const std::vector<PlanFile>& here) {
  Subsets subsets;
  size_t next = 0;  // the first of `here` not met yet
  for (const SeriesFile& file : table) {
    const bool onThis = next < here.size() && here[next].file == file.id;
    next += onThis;
    const bool onBlank = file.pending && fitsBlankDisk(file, disk);
    if (!onThis && !onBlank) continue;
    if (subsets.files.size() == exactSeriesFiles) return std::nullopt;
    const uint32_t bit = uint32_t{1} << subsets.files.size();
    if (onThis) subsets.here |= bit;
    if (onBlank) subsets.blank |= bit;
    subsets.files.push_back(&file);
  }
  const uint32_t count = uint32_t{1} << subsets.files.size();
  subsets.clusters.assign(count, 0);
  subsets.entries.assign(count, 0);
  for (uint32_t set = 1; set < count; ++set) {
    const SeriesFile& first = *subsets.files[static_cast<size_t>(std::countr_zero(set))];
    subsets.clusters[set] = subsets.clusters[set & (set - 1)] + first.clusters;
    subsets.entries[set] = subsets.entries[set & (set - 1)] + first.entries;
  }
  return subsets;
}

// The fewest blank disks of every subset of the files a blank disk takes (noCount for sets of
// other files): the disk of its first file holds some set of the others beside it.
std::vector<uint8_t> fewestBlankDisks(const Subsets& subsets, BlankDisk disk) {
  std::vector<uint8_t> fewest(subsets.clusters.size(), noCount);
  fewest[0] = 0;
  for (uint32_t set = 1; set < fewest.size(); ++set) {
    if ((set & ~subsets.blank) != 0) continue;
    const uint32_t first = set & (~set + 1);
    const uint32_t others = set ^ first;
    uint8_t least = noCount;
    for (uint32_t beside = others;; beside = (beside - 1) & others) {
      const uint32_t one = first | beside;
      if (subsets.clusters[one] <= disk.clusters && subsets.entries[one] <= disk.entries) {
        least = std::min<uint8_t>(least, static_cast<uint8_t>(1 + fewest[others ^ beside]));
      }
      if (beside == 0) break;
    }
    fewest[set] = least;
  }
  return fewest;
}

// True when the copies of `set` find their places on this disk.
bool placesHere(const Subsets& subsets, uint32_t set, uint16_t capacity,
                const std::vector<uint16_t>& runs) {
  if (subsets.clusters[set] > capacity || subsets.entries[set] > runEntries(runs)) return false;
  if (runs.size() == 1) return true;
  std::vector<uint16_t> entries;  // in table order
  for (uint32_t left = set; left != 0; left &= left - 1) {
    entries.push_back(subsets.files[static_cast<size_t>(std::countr_zero(left))]->entries);
  }
  return placesFirstFit(entries, runs);
}

}  // namespace

std::optional<uint32_t> exactDisks(const std::vector<SeriesFile>& table, BlankDisk disk) {
  std::optional<Subsets> subsets = subsetsOf(table, disk, {});
  if (!subsets) return std::nullopt;
  return fewestBlankDisks(*subsets, disk)[subsets->blank];
}

std::optional<ExactSeriesPlan> exactSeriesPlan(const std::vector<SeriesFile>& table,
                                               BlankDisk disk, const std::vector<PlanFile>& here,
                                               uint16_t capacity,
                                               const std::vector<uint16_t>& runs) {
  std::optional<Subsets> found = subsetsOf(table, disk, here);
  if (!found) return std::nullopt;
  const Subsets& subsets = *found;
  const std::vector<uint8_t> fewest = fewestBlankDisks(subsets, disk);
  auto restOf = [&](uint32_t set) { return fewest[subsets.blank & ~set]; };

  // The sets in ascending order of their bits, which is the priority order: the first of the
  // fuller disks among equals stands.
  uint32_t best = 0;
  for (uint32_t set = 0;; set = (set - subsets.here) & subsets.here) {
    if (placesHere(subsets, set, capacity, runs) &&
        (restOf(set) < restOf(best) ||
         (restOf(set) == restOf(best) && subsets.clusters[set] > subsets.clusters[best]))) {
      best = set;
    }
    if (set == subsets.here) break;
  }
  ExactSeriesPlan plan;
  plan.disksAfter = restOf(best);
  for (size_t n = subsets.files.size(); n-- > 0;) {
    if (best >> n & 1) plan.files.push_back(subsets.files[n]->id);
  }
  return plan;
}
