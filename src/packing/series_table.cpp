/*
 * Plays the later runs of a series on a copy of the file table. seriesTableOfFiles takes the copy;
 * a forecast then picks candidates for a blank disk, plans them, hands the chosen places to
 * copyOffAndReorder and repeats on what is left. Places are indexes into the copy, so candidate
 * lists taken before that call no longer hold after it. pendingNeeds and leastDisks bound the
 * disks from below without planning.
 */
#include "packing/series_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/copy_entries.h"
#include "packing/plan_candidates.h"
#include "packing/priority.h"
#include "settings/options.h"

namespace {

int compareNames(const FileEntry& a, const FileEntry& b) {
  int byName = std::strncmp(a.name, b.name, sizeof a.name);
  return byName != 0 ? byName : std::strncmp(a.extension, b.extension, sizeof a.extension);
}

}  // namespace

std::vector<SeriesFile> seriesTableOfFiles() {
  std::vector<SeriesFile> table;
  table.reserve(fileCount);
  for (uint16_t file = 1; file <= fileCount; ++file) {
    const FileEntry& entry = fileTable[file];
    // A file held back by a name on this disk is a candidate of the next.
    bool pending = isCandidate(file) || (entry.flags & flagHeld) != 0;
    // A count cut to 16 bits stands for a file no disk takes.
    bool whole = clusterBytes == 0 ||
                 static_cast<uint32_t>(entry.clusters) * clusterBytes >=
                     static_cast<uint32_t>(entry.size);
    table.push_back({file, entry.size, whole ? entry.clusters : uint16_t{0xFFFF},
                     rootEntriesOf(file), 0, pending});
  }
  // Sorts a list of places, since sorting the table would lose its order; place p holds file p +
  // 1. Names C, A, B sort to places 1, 2, 0, so the table's ranks read 2, 0, 1.
  std::vector<uint16_t> byName(table.size());
  std::iota(byName.begin(), byName.end(), uint16_t{0});
  std::sort(byName.begin(), byName.end(), [](uint16_t a, uint16_t b) {
    return compareNames(fileTable[a + 1], fileTable[b + 1]) < 0;
  });
  for (size_t rank = 0; rank < byName.size(); ++rank) {
    table[byName[rank]].nameRank = static_cast<uint16_t>(rank);
  }
  return table;
}

bool fitsBlankDisk(const SeriesFile& file, BlankDisk disk) {
  return file.clusters != 0 && file.clusters <= disk.clusters && file.entries <= disk.entries;
}

std::vector<PlanFile> blankDiskCandidates(const std::vector<SeriesFile>& table, BlankDisk disk) {
  std::vector<PlanFile> files;
  for (size_t place = 0; place < table.size(); ++place) {
    const SeriesFile& file = table[place];
    if (file.pending && fitsBlankDisk(file, disk)) {
      files.push_back({static_cast<uint16_t>(place), file.clusters, file.entries});
    }
  }
  return files;
}

void copyOffAndReorder(std::vector<SeriesFile>& table, std::vector<uint16_t> places) {
  std::sort(places.begin(), places.end());
  if (options.deleteSource != 0) {
    size_t kept = 0, next = 0;
    for (size_t place = 0; place < table.size(); ++place) {
      // One cursor suffices because the places are sorted; each may occur only once, or the cursor
      // would stick. Places 1 and 3 of five leave 0, 2 and 4, moved up in order.
      if (next < places.size() && places[next] == place) {
        ++next;
        continue;
      }
      table[kept++] = table[place];
    }
    table.resize(kept);
  } else {
    for (uint16_t place : places) table[place].pending = false;
  }
  // An empty table has no last index for the sort below.
  if (table.empty()) return;
  if (options.priority != prioritySmall && options.priority != priorityLarge) return;
  sortEntriesBySize(
      0, static_cast<int>(table.size()) - 1, [&table](int i) { return table[i].size; },
      [&table](int i, int j) { std::swap(table[i], table[j]); });
  if (options.priority == priorityLarge) std::reverse(table.begin(), table.end());
}

SeriesNeeds pendingNeeds(const std::vector<SeriesFile>& table, BlankDisk disk) {
  SeriesNeeds needs;
  for (const SeriesFile& file : table) {
    if (!file.pending || !fitsBlankDisk(file, disk)) continue;
    needs.clusters += file.clusters;
    needs.entries += file.entries;
  }
  return needs;
}

uint32_t leastDisks(SeriesNeeds needs, BlankDisk disk) {
  if (disk.clusters == 0 || disk.entries == 0) return 0;
  // Both divisions round up: 700 clusters on disks of 354 need 2, 230 entries at 112 a disk need
  // 3, so the answer is 3.
  uint32_t byClusters = (needs.clusters + disk.clusters - 1) / disk.clusters;
  uint32_t byEntries = (needs.entries + disk.entries - 1) / disk.entries;
  return std::max(byClusters, byEntries);
}
