#include "packing/planner.h"

#include <algorithm>
#include <bit>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "packing/plan_files.h"
#include "packing/root_plan.h"
#include "packing/root_runs.h"
#include "packing/series_plan.h"
#include "packing/sum_rows.h"
#include "settings/run_state.h"

namespace {

// The sums reached so far, with the leading word that stays 0.
uint64_t literalRow[1 + sumRowWords(fillTableWords - 1)];

// The plan of the literal steps (each file in table order walks the capacities upward; a
// capacity takes a new record only when the file strictly raises its best fill, and the chain
// test keeps a file from counting twice) is fixed by the sums reached:
// - bestFill[j] is the largest sum s within j that some set of the files considered reaches;
// - the record of j was written by the file with which s was first reached, and no later file
//   rewrote it, so lastFile[j] is that file and restCapacity[j] is s less its clusters, a sum
//   reached before it, whose record goes on with the chain.
// The word-parallel steps below find those: a file's step raises the row of reached sums by its
// clusters, and only the bits that were not set before are told to `record(sum, n, file)`, the
// file being the n-th that `next` gave. They stop once the capacity is reached, exactly full.
template <class Next, class Record>
void reachSums(const PlanProgress& progress, uint16_t capacity, uint64_t* reached,
               const Next& next, const Record& record) {
  const int lastWord = sumRowWords(capacity) - 1;
  const uint64_t lastMask = lastSumWordMask(capacity);
  std::fill(reached, reached + lastWord + 1, uint64_t{0});
  reached[0] = 1;  // the empty set
  uint16_t top = 0;  // the largest sum reached so far
  PlanFile file{};
  for (size_t n = 0; next(file); ++n) {
    if (progress.placing) progress.placing(file.file);
    if (file.clusters != 0 && file.clusters <= capacity) {
      const uint16_t clusters = file.clusters;
      top = static_cast<uint16_t>(std::min<int>(capacity, top + clusters));
      const int topWord = top / 64;
      raiseSums(reached, reached, topWord, topWord == lastWord ? lastMask : ~uint64_t{0},
                clusters, [n, &file, &record](int word, uint64_t bits) {
                  const int base = word * 64;
                  do {
                    record(static_cast<uint16_t>(base + std::countr_zero(bits)), n, file);
                    bits &= bits - 1;
                  } while (bits != 0);
                });
    }
    if (hasSum(reached, capacity)) break;  // exactly full: no later file can do better
  }
}

// The literal plan of the candidates of the file table in the FillTables; the capacities not
// reached copy the record of the largest sum within them.
void planLiteral(const PlanProgress& progress, uint16_t capacity) {
  uint64_t* reached = literalRow + 1;
  lastFile[0] = 0;
  restCapacity[0] = 0;
  uint16_t at = 0;  // the table's entries looked at
  auto nextCandidate = [&at, capacity](PlanFile& file) {
    while (at < fileCount) {
      if (!isCandidate(++at)) continue;
      const FileEntry& entry = fileTable[at];
      file = {at, mayPlace(entry, capacity) ? entry.clusters : uint16_t{0}, 0};
      return true;
    }
    return false;
  };
  reachSums(progress, capacity, reached, nextCandidate,
            [](uint16_t sum, size_t, const PlanFile& file) {
              lastFile[sum] = file.file;
              restCapacity[sum] = static_cast<uint16_t>(sum - file.clusters);
            });

  const int lastWord = sumRowWords(capacity) - 1;
  uint16_t best = 0, bestFile = 0, bestRest = 0;  // the record of the largest sum reached
  for (int word = 0; word <= lastWord; ++word) {
    const uint64_t bits = reached[word];
    const int base = word * 64;
    if (bits == ~uint64_t{0}) {  // every sum of the word reached
      for (int i = 0; i < 64; ++i) bestFill[base + i] = static_cast<uint16_t>(base + i);
      best = static_cast<uint16_t>(base + 63);
      bestFile = lastFile[best];
      bestRest = restCapacity[best];
      continue;
    }
    const int end = std::min(base + 64, capacity + 1);
    for (int j = base; j < end; ++j) {
      if ((bits >> (j - base)) & 1) {
        best = static_cast<uint16_t>(j);
        bestFile = lastFile[j];
        bestRest = restCapacity[j];
      } else {
        lastFile[j] = bestFile;
        restCapacity[j] = bestRest;
      }
      bestFill[j] = best;
    }
  }
}

// The entries of the files on the chain of the capacity, in table order.
std::vector<uint16_t> chainEntries(uint16_t capacity, EntriesOf entriesOf) {
  std::vector<uint16_t> entries;
  for (uint16_t at = capacity; at > 0 && lastFile[at] != 0; at = restCapacity[at]) {
    entries.push_back(entriesOf(lastFile[at]));
  }
  std::reverse(entries.begin(), entries.end());
  return entries;
}

}  // namespace

bool mayPlace(const FileEntry& entry, uint16_t capacity) {
  // A cluster size of 0 means no disk has been checked: no count can have been cut.
  bool truncated = clusterBytes != 0 && static_cast<uint32_t>(entry.clusters) * clusterBytes <
                                            static_cast<uint32_t>(entry.size);
  return entry.clusters != 0 && entry.clusters <= capacity && !truncated;
}

uint16_t planCapacity() {
  constexpr uint16_t lastWord = fillTableWords - 1;
  return freeClusters < lastWord ? freeClusters : lastWord;
}

void computeFill(const PlanProgress& progress) { computeFillCounting(progress, rootEntriesOf); }

void computeFillCounting(const PlanProgress& progress, EntriesOf entriesOf) {
  if (progress.started) progress.started();
  disksAfterThis = 0;
  const uint16_t capacity = planCapacity();
  planLiteral(progress, capacity);
  if (freeRootEntries == noRootEntryLimit) return;
  const std::vector<uint16_t> runs = plannedRootRuns();
  const bool literalPlaces = placesFirstFit(chainEntries(capacity, entriesOf), runs);
  if (seriesDiskNumber == 0 && literalPlaces) return;  // the literal plan stands as it is
  const std::vector<PlanFile> files = candidateFiles(capacity, entriesOf);
  if (seriesDiskNumber != 0) {
    planSeriesDisk(progress, files, runs, literalPlaces);
    return;
  }
  writePlanChain(capacity, planForRuns(progress, files, capacity, runs));
}

std::vector<uint16_t> planOfFiles(const std::vector<PlanFile>& files, uint16_t capacity,
                                  uint16_t rootEntries) {
  std::vector<uint64_t> row(1 + sumRowWords(capacity));
  std::vector<uint16_t> firstAt(capacity + 1u);
  size_t given = 0;
  auto nextFile = [&files, &given](PlanFile& file) {
    if (given == files.size()) return false;
    file = files[given++];
    return true;
  };
  reachSums(PlanProgress{}, capacity, row.data() + 1, nextFile,
            [&firstAt](uint16_t sum, size_t n, const PlanFile&) {
              firstAt[sum] = static_cast<uint16_t>(n);
            });
  uint16_t sum = capacity;
  while (!hasSum(row.data() + 1, sum)) --sum;
  std::vector<uint16_t> plan;
  uint32_t entries = 0;
  for (; sum > 0; sum = static_cast<uint16_t>(sum - files[firstAt[sum]].clusters)) {
    plan.push_back(files[firstAt[sum]].file);
    entries += files[firstAt[sum]].entries;
  }
  if (entries <= rootEntries) return plan;
  EntryRows rows = makeEntryRows(capacity, rootEntries, rootPlanMemory);
  addToRows(rows, files, 0, rootEntries, PlanProgress{}, 0);
  plan.clear();
  for (const PlanFile& file : planWithinRow(rows, rows.count - 1)) plan.push_back(file.file);
  return plan;
}

int32_t readBackPlan() {
  placedCount = 0;
  int32_t planBytes = 0;
  uint16_t at = planCapacity();
  while (at > 0) {
    uint16_t file = lastFile[at];
    if (file == 0) break;
    FileEntry& entry = fileTable[file];
    ++placedCount;
    planBytes += static_cast<int32_t>(static_cast<uint32_t>(entry.clusters) * clusterBytes);
    entry.flags |= flagPlaced;
    uint16_t next = restCapacity[at];
    if (next >= at) break;
    at = next;
  }
  return planBytes;
}
