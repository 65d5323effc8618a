#include "packing/root_plan.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "packing/sum_rows.h"

namespace {

struct Candidate {
  uint16_t file;
  uint16_t clusters;
  uint16_t entries;
};

// With the FillTables, the row of the literal plan and the list of candidates, planning keeps
// under 16 MiB.
static_assert(rootPlanMemory + 3 * fillTableBytes + maxFiles * sizeof(Candidate) +
                  (sumRowWords(fillTableWords - 1) + 1) * sizeof(uint64_t) <
              size_t{16} << 20);

// Row e holds the sums that sets of the candidates added so far reach within e entries (every
// row starts with the empty set). For the rows of the window, low to high, firstFile holds at
// each reached sum the file with which the row first reached it.
struct EntryRows {
  uint16_t capacity = 0;
  int lastWord = 0;
  uint64_t lastMask = 0;
  int stride = 0;  // words of a row with its leading 0 word
  int count = 0;   // rows 0 to count - 1
  int windowRows = 0;
  int low = 0, high = 0;
  std::vector<uint64_t> bits;
  std::unique_ptr<uint16_t[]> firstFile;  // written before it is read: never cleared

  uint64_t* row(int entries) { return bits.data() + static_cast<size_t>(entries) * stride + 1; }
  uint16_t* firsts(int entries) {
    return firstFile.get() + static_cast<size_t>(entries - low) * (capacity + 1u);
  }
};

EntryRows makeRows(uint16_t capacity, uint16_t entries, size_t memoryBytes) {
  EntryRows rows;
  rows.capacity = capacity;
  rows.lastWord = sumRowWords(capacity) - 1;
  rows.lastMask = lastSumWordMask(capacity);
  rows.stride = sumRowWords(capacity) + 1;
  const size_t rowBytes = rootPlanBytes(capacity, 1, 0);
  const size_t windowRowBytes = rootPlanBytes(capacity, 0, 1);
  const size_t fitting =
      memoryBytes > windowRowBytes ? (memoryBytes - windowRowBytes) / rowBytes : 0;
  rows.count = static_cast<int>(std::clamp<size_t>(fitting, 1, entries + size_t{1}));
  const size_t left = memoryBytes - std::min(memoryBytes, rootPlanBytes(capacity, rows.count, 0));
  rows.windowRows = static_cast<int>(std::clamp<size_t>(left / windowRowBytes, 1, rows.count));
  rows.bits.resize(static_cast<size_t>(rows.count) * rows.stride);
  rows.firstFile.reset(new uint16_t[static_cast<size_t>(rows.windowRows) * (capacity + 1u)]);
  return rows;
}

// Empties rows 0 to high and puts the window at its top.
void startRows(EntryRows& rows, int high) {
  rows.high = high;
  rows.low = std::max(0, high - rows.windowRows + 1);
  std::fill(rows.bits.begin(), rows.bits.begin() + static_cast<ptrdiff_t>(high + 1) * rows.stride,
            uint64_t{0});
  for (int entries = 0; entries <= high; ++entries) rows.row(entries)[0] = 1;
}

// One candidate's step over rows high down to its entries: each row takes in the sums of the
// row of its entries less the file's, raised by the file's clusters. Downward, the row read
// still holds the sums from before this file. `top` is the largest sum reached so far.
void addCandidate(EntryRows& rows, const Candidate& candidate, uint16_t& top) {
  top = static_cast<uint16_t>(std::min<int>(rows.capacity, top + candidate.clusters));
  const int topWord = top / 64;
  const uint64_t topMask = topWord == rows.lastWord ? rows.lastMask : ~uint64_t{0};
  const uint16_t file = candidate.file;
  int entries = rows.high;
  for (; entries >= rows.low && entries >= candidate.entries; --entries) {
    uint16_t* firsts = rows.firsts(entries);
    raiseSums(rows.row(entries), rows.row(entries - candidate.entries), topWord, topMask,
              candidate.clusters, [firsts, file](int word, uint64_t bits) {
                const int base = word * 64;
                do {
                  firsts[base + std::countr_zero(bits)] = file;
                  bits &= bits - 1;
                } while (bits != 0);
              });
  }
  for (; entries >= candidate.entries; --entries) {
    raiseSums(rows.row(entries), rows.row(entries - candidate.entries), topWord, topMask,
              candidate.clusters, [](int, uint64_t) {});
  }
}

uint16_t largestSum(const uint64_t* row, int lastWord) {
  int word = lastWord;
  while (row[word] == 0) --word;  // bit 0, the empty set, is always there
  return static_cast<uint16_t>(word * 64 + 63 - std::countl_zero(row[word]));
}

}  // namespace

size_t rootPlanBytes(uint16_t capacity, size_t rows, size_t windowRows) {
  return rows * (sumRowWords(capacity) + 1u) * sizeof(uint64_t) +
         windowRows * (capacity + 1u) * sizeof(uint16_t);
}

void planWithinEntries(const PlanProgress& progress, uint16_t capacity, uint16_t entries,
                       EntriesOf entriesOf, size_t memoryBytes) {
  EntryRows rows = makeRows(capacity, entries, memoryBytes);
  const int limit = rows.count - 1;
  startRows(rows, limit);
  std::vector<Candidate> candidates;
  candidates.reserve(fileCount);
  uint16_t top = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    if (progress.placing) progress.placing(file);
    const FileEntry& entry = fileTable[file];
    if (mayPlace(entry, capacity)) {
      const uint16_t needs = entriesOf(file);
      if (needs <= limit) {
        candidates.push_back({file, entry.clusters, needs});
        addCandidate(rows, candidates.back(), top);
      }
    }
    // Exactly full within the entries: the chain of the capacity is settled by the files so far.
    if (hasSum(rows.row(limit), capacity)) break;
  }

  // The chain from the largest total within the limit: each link is the first file with which
  // its row reached the sum, and the next link is the sum less its clusters in the row of the
  // entries less its entries, reached by earlier files only.
  uint16_t remaining = largestSum(rows.row(limit), rows.lastWord);
  int row = limit;
  uint16_t at = capacity;
  bestFill[at] = 0;  // the empty plan, unless a link follows
  lastFile[at] = 0;
  restCapacity[at] = 0;
  size_t earlier = candidates.size();  // the candidates before the last link
  while (remaining > 0) {
    if (row < rows.low) {  // the window moves down: the rows are worked out again for it
      startRows(rows, row);
      uint16_t refillTop = 0;
      for (size_t n = 0; n < earlier; ++n) addCandidate(rows, candidates[n], refillTop);
    }
    const uint16_t file = rows.firsts(row)[remaining];
    const auto next = static_cast<uint16_t>(remaining - fileTable[file].clusters);
    bestFill[at] = remaining;
    lastFile[at] = file;
    restCapacity[at] = next;
    at = next;
    remaining = next;
    row -= entriesOf(file);
    while (earlier > 0 && candidates[earlier - 1].file >= file) --earlier;
  }
}
