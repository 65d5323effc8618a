#include "packing/planner.h"

#include <algorithm>
#include <bit>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "packing/root_plan.h"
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
// clusters, and only the bits that were not set before write a record, at the capacity of their
// sum. The other capacities then copy the record of the largest sum within them.
void planLiteral(const PlanProgress& progress, uint16_t capacity) {
  uint64_t* reached = literalRow + 1;
  const int lastWord = sumRowWords(capacity) - 1;
  const uint64_t lastMask = lastSumWordMask(capacity);
  std::fill(reached, reached + lastWord + 1, uint64_t{0});
  reached[0] = 1;  // the empty set
  lastFile[0] = 0;
  restCapacity[0] = 0;
  uint16_t top = 0;  // the largest sum reached so far
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    if (progress.placing) progress.placing(file);
    const FileEntry& entry = fileTable[file];
    if (mayPlace(entry, capacity)) {
      const uint16_t clusters = entry.clusters;
      top = static_cast<uint16_t>(std::min<int>(capacity, top + clusters));
      const int topWord = top / 64;
      raiseSums(reached, reached, topWord, topWord == lastWord ? lastMask : ~uint64_t{0},
                clusters, [file, clusters](int word, uint64_t bits) {
                  const int base = word * 64;
                  do {
                    const auto sum = static_cast<uint16_t>(base + std::countr_zero(bits));
                    lastFile[sum] = file;
                    restCapacity[sum] = static_cast<uint16_t>(sum - clusters);
                    bits &= bits - 1;
                  } while (bits != 0);
                });
    }
    if (hasSum(reached, capacity)) break;  // exactly full: no later file can do better
  }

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

// True when the files on the chain of the capacity need no more than `entries` root entries.
bool chainFitsEntries(uint16_t capacity, uint16_t entries, EntriesOf entriesOf) {
  uint32_t needed = 0;
  for (uint16_t at = capacity; at > 0 && lastFile[at] != 0; at = restCapacity[at]) {
    needed += entriesOf(lastFile[at]);
    if (needed > entries) return false;
  }
  return true;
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
  const uint16_t capacity = planCapacity();
  planLiteral(progress, capacity);
  if (freeRootEntries == noRootEntryLimit ||
      chainFitsEntries(capacity, freeRootEntries, entriesOf)) {
    return;  // the literal plan stands as it is
  }
  planWithinEntries(progress, capacity, freeRootEntries, entriesOf, rootPlanMemory);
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
