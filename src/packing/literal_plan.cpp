#include "packing/literal_plan.h"

#include <algorithm>
#include <bit>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "packing/sum_rows.h"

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

}  // namespace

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

std::vector<PlanFile> literalPlanOf(const std::vector<PlanFile>& files, uint16_t capacity) {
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
  std::vector<PlanFile> plan;
  for (; sum > 0; sum = static_cast<uint16_t>(sum - files[firstAt[sum]].clusters)) {
    plan.push_back(files[firstAt[sum]]);
  }
  return plan;
}
