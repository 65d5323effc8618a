#include "packing/plan_within_entries.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/free_entry_runs.h"
#include "packing/literal_plan.h"
#include "packing/sum_rows.h"

namespace {

// With the FillTables, the row of the literal plan and two lists of candidates, planning keeps
// under 16 MiB.
static_assert(rootPlanMemory + 3 * fillTableBytes + 2 * maxFiles * sizeof(PlanFile) +
                  (sumRowWords(fillTableWords - 1) + 1) * sizeof(uint64_t) <
              size_t{16} << 20);

// Empties rows 0 to high (row 0 holds the empty set) and puts the window at its top.
void startRows(EntryRows& rows, int high) {
  rows.high = high;
  rows.low = std::max(0, high - rows.windowRows + 1);
  rows.valid = high;
  std::fill(rows.bits.begin(), rows.bits.begin() + static_cast<ptrdiff_t>(high + 1) * rows.stride,
            uint64_t{0});
  std::fill(rows.top.begin(), rows.top.begin() + high + 1, int16_t{-1});
  std::fill(rows.bottom.begin(), rows.bottom.begin() + high + 1, int16_t{-1});
  std::fill(rows.filledLow.begin(), rows.filledLow.begin() + high + 1, int16_t{1});
  std::fill(rows.filledHigh.begin(), rows.filledHigh.begin() + high + 1, int16_t{0});
  rows.row(0)[0] = 1;
  rows.top[0] = 0;
  rows.bottom[0] = 0;
}

// Widens the band of filled words of row `entries` by the filled words beside it; a word that
// was filled just now starts the band when there is none.
void widenFilled(EntryRows& rows, int entries, int filledWord) {
  const uint64_t* row = rows.row(entries);
  auto filled = [&rows, row](int word) {
    return row[word] == (word == rows.lastWord ? rows.lastMask : ~uint64_t{0});
  };
  int16_t& low = rows.filledLow[static_cast<size_t>(entries)];
  int16_t& high = rows.filledHigh[static_cast<size_t>(entries)];
  if (low > high) {
    if (filledWord < 0) return;
    low = high = static_cast<int16_t>(filledWord);
  }
  while (high < rows.lastWord && filled(high + 1)) ++high;
  while (low > 0 && filled(low - 1)) --low;
}

// The step of file `index` of `added` over rows high down to its entries: each row takes in the
// sums of the row of its entries less the file's, raised by the file's clusters, no higher than
// that row's largest sum raised, in its words outside its band of filled words. Downward, the
// row read still holds the sums from before this file. A row's largest sum is the highest bit
// any step brought into it.
void raiseRows(EntryRows& rows, uint16_t index) {
  const PlanFile file = rows.added[index];
  for (int entries = rows.high; entries >= file.entries; --entries) {
    const int from = entries - file.entries;
    if (rows.top[static_cast<size_t>(from)] < 0) continue;  // no set to raise
    const int reach =
        std::min<int>(rows.capacity, rows.top[static_cast<size_t>(from)] + file.clusters);
    const int topWord = reach / 64;
    const uint64_t topMask = topWord == rows.lastWord ? rows.lastMask : ~uint64_t{0};
    // No sum below the smallest of the row read raised comes in.
    const int bottomWord = (rows.bottom[static_cast<size_t>(from)] + file.clusters) / 64;
    uint64_t* row = rows.row(entries);
    int highest = -1;     // the largest sum the file brings into the row
    int lowest = -1;      // the smallest
    int filledWord = -1;  // a word the file filled
    auto noteFresh = [&highest, &lowest, &filledWord, row, &rows](int word, uint64_t bits) {
      // Words come downward.
      if (highest < 0) highest = word * 64 + 63 - std::countl_zero(row[word]);
      lowest = word * 64 + std::countr_zero(bits);
      if (filledWord < 0 && row[word] == (word == rows.lastWord ? rows.lastMask : ~uint64_t{0})) {
        filledWord = word;
      }
    };
    auto raise = [&](int topAt, uint64_t mask, int bottom) __attribute__((always_inline)) {
      if (entries >= rows.low) {
        uint16_t* firsts = rows.firsts(entries);
        raiseSums(row, rows.row(from), topAt, mask, file.clusters,
                  [firsts, index, &noteFresh](int word, uint64_t bits) {
                    noteFresh(word, bits);
                    const int base = word * 64;
                    do {
                      firsts[base + std::countr_zero(bits)] = index;
                      bits &= bits - 1;
                    } while (bits != 0);
                  },
                  bottom);
      } else {
        raiseSums(row, rows.row(from), topAt, mask, file.clusters, noteFresh, bottom);
      }
    };
    const int filledLow = rows.filledLow[static_cast<size_t>(entries)];
    const int filledHigh = rows.filledHigh[static_cast<size_t>(entries)];
    if (filledLow > filledHigh) {
      raise(topWord, topMask, bottomWord);
    } else {
      if (topWord > filledHigh) raise(topWord, topMask, std::max(filledHigh + 1, bottomWord));
      const int belowTop = std::min(topWord, filledLow - 1);
      if (belowTop >= bottomWord) {
        raise(belowTop, belowTop == topWord ? topMask : ~uint64_t{0}, bottomWord);
      }
    }
    if (filledWord >= 0 || filledLow <= filledHigh) widenFilled(rows, entries, filledWord);
    int16_t& top = rows.top[static_cast<size_t>(entries)];
    if (highest > top) top = static_cast<int16_t>(highest);
    int16_t& bottom = rows.bottom[static_cast<size_t>(entries)];
    if (lowest >= 0 && (bottom < 0 || lowest < bottom)) bottom = static_cast<int16_t>(lowest);
    if (highest == rows.capacity) rows.highestFull = std::max(rows.highestFull, entries);
  }
}

// Rows 0 to `entries` with their sums, and the window holding row `entries`: worked out again
// for every file added when they do not.
void windowAt(EntryRows& rows, int entries) {
  if (entries <= rows.valid && entries >= rows.low && entries <= rows.high) return;
  startRows(rows, entries);
  for (size_t n = 0; n < rows.added.size(); ++n) raiseRows(rows, static_cast<uint16_t>(n));
}

uint16_t largestSum(EntryRows& rows, int entries) {
  const uint64_t* row = rows.row(entries);
  int word = rows.top[static_cast<size_t>(entries)] / 64;
  while (row[word] == 0) --word;  // a row with a sum
  return static_cast<uint16_t>(word * 64 + 63 - std::countl_zero(row[word]));
}

// The largest sum within `entries`, of rows that hold their sums.
uint16_t largestWithin(EntryRows& rows, int entries) {
  int largest = 0;
  for (int row = 0; row <= entries; ++row) {
    largest = std::max<int>(largest, rows.top[static_cast<size_t>(row)]);
  }
  return static_cast<uint16_t>(largest);
}

bool reachedIn(EntryRows& rows, int row, uint16_t sum) {
  return rows.top[static_cast<size_t>(row)] >= sum && hasSum(rows.row(row), sum);
}

// The first file with which `sum` was reached within `entries`: the earliest of the first files
// of rows 0 to entries, window by window. None (FFFFh) when it was not.
uint16_t firstWithin(EntryRows& rows, uint16_t sum, int entries) {
  uint16_t first = 0xFFFF;
  for (int row = entries; row >= 0; row = rows.low - 1) {
    windowAt(rows, row);
    for (; row >= rows.low; --row) {
      if (reachedIn(rows, row, sum)) first = std::min(first, rows.firsts(row)[sum]);
    }
  }
  return first;
}

bool placesInRuns(const std::vector<PlanFile>& plan, const std::vector<uint16_t>& runs) {
  return placesFirstFit(entriesInTableOrder(plan), runs);
}

// The sets of `total` within `entries` among the files before `end`, in the order of the plan:
// the last file from the earliest on, and for each the sets of the rest among the files before
// it. A file is tried as the last only when the rest is reached within the entries left by
// files before it, so every branch ends in a set.
struct SetSearch {
  EntryRows& rows;
  const std::vector<uint16_t>& runs;
  long steps = 0;
  bool exhausted = false;
  std::vector<PlanFile> chosen;  // last file first
};

bool findSetThatPlaces(SetSearch& search, uint16_t total, int entries, size_t end) {
  if (total == 0) return placesInRuns(search.chosen, search.runs);
  EntryRows& rows = search.rows;
  for (size_t n = 0; n < end; ++n) {
    const PlanFile& file = rows.added[n];
    if (file.clusters > total || file.entries > entries) continue;
    const auto rest = static_cast<uint16_t>(total - file.clusters);
    const int restEntries = entries - file.entries;
    search.steps -= restEntries + 1;
    if (search.steps < 0) {
      search.exhausted = true;
      return false;
    }
    if (rest != 0 && firstWithin(rows, rest, restEntries) >= n) continue;
    search.chosen.push_back(file);
    if (findSetThatPlaces(search, rest, restEntries, n)) return true;
    search.chosen.pop_back();
    if (search.exhausted) return false;
  }
  return false;
}

// The first set in the order of the plan, of the largest total from `leastTotal` up, whose
// copies find their places; nothing when the search gives up or the rows keep no first files
// for every entry count.
std::optional<std::vector<PlanFile>> searchSetThatPlaces(EntryRows& rows,
                                                         const std::vector<uint16_t>& runs,
                                                         uint16_t leastTotal, long steps) {
  const int limit = rows.count - 1;
  if (rows.low != 0 || rows.high != limit || rows.valid != limit) return std::nullopt;
  SetSearch search{rows, runs, steps, false, {}};
  for (int total = largestWithin(rows, limit); total >= leastTotal; --total) {
    if (firstWithin(rows, static_cast<uint16_t>(total), limit) == 0xFFFF) continue;
    search.steps -= limit + 1;
    if (findSetThatPlaces(search, static_cast<uint16_t>(total), limit, rows.added.size())) {
      return search.chosen;
    }
    if (search.exhausted || search.steps < 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

size_t rootPlanBytes(uint16_t capacity, size_t rows, size_t windowRows) {
  return rows * ((sumRowWords(capacity) + 1u) * sizeof(uint64_t) + 4 * sizeof(int16_t)) +
         windowRows * (capacity + 1u) * sizeof(uint16_t);
}

EntryRows makeEntryRows(uint16_t capacity, uint16_t entries, size_t memoryBytes) {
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
  rows.top.resize(static_cast<size_t>(rows.count));
  rows.bottom.resize(static_cast<size_t>(rows.count));
  rows.filledLow.resize(static_cast<size_t>(rows.count));
  rows.filledHigh.resize(static_cast<size_t>(rows.count));
  rows.firstFile.reset(new uint16_t[static_cast<size_t>(rows.windowRows) * (capacity + 1u)]);
  startRows(rows, rows.count - 1);
  return rows;
}

size_t addToRows(EntryRows& rows, const std::vector<PlanFile>& files, size_t first,
                 uint16_t mostEntries, const PlanProgress& progress, int fullRow) {
  const int limit = rows.count - 1;
  for (size_t n = first; n < files.size(); ++n) {
    const PlanFile& file = files[n];
    if (progress.placing) progress.placing(file.file);
    if (file.clusters != 0 && file.clusters <= rows.capacity && file.entries <= mostEntries &&
        file.entries <= limit) {
      rows.added.push_back(file);
      raiseRows(rows, static_cast<uint16_t>(rows.added.size() - 1));
    }
    if (rows.highestFull >= fullRow) return n + 1;
  }
  return files.size();
}

// The chain from the largest total within the entries: each link is the first file with which
// the sum was reached within the entries, and the next link is the sum less its clusters within
// the entries less its entries, reached by earlier files only.
std::vector<PlanFile> planWithinRow(EntryRows& rows, int entries) {
  windowAt(rows, entries);
  std::vector<PlanFile> plan;
  uint16_t remaining = largestWithin(rows, entries);
  while (remaining > 0) {
    const PlanFile& file = rows.added[firstWithin(rows, remaining, entries)];
    plan.push_back(file);
    remaining = static_cast<uint16_t>(remaining - file.clusters);
    entries -= file.entries;
  }
  return plan;
}

// The chain of exact rows: each link is the first file with which its row reached the sum, and
// the next link is the sum less its clusters in the row of the entries less its entries, reached
// by earlier files.
std::vector<PlanFile> planOfRow(EntryRows& rows, int entries) {
  windowAt(rows, entries);
  std::vector<PlanFile> plan;
  if (rows.top[static_cast<size_t>(entries)] < 0) return plan;
  uint16_t remaining = largestSum(rows, entries);
  while (remaining > 0) {
    windowAt(rows, entries);
    const PlanFile& file = rows.added[rows.firsts(entries)[remaining]];
    plan.push_back(file);
    remaining = static_cast<uint16_t>(remaining - file.clusters);
    entries -= file.entries;
  }
  return plan;
}

std::vector<PlanFile> planWithinRuns(EntryRows& rows, const std::vector<uint16_t>& runs,
                                     long searchSteps) {
  const int limit = rows.count - 1;
  std::vector<PlanFile> plan = planWithinRow(rows, limit);
  if (placesInRuns(plan, runs)) return plan;
  uint16_t most = 1;
  for (const PlanFile& file : rows.added) most = std::max(most, file.entries);
  const uint16_t sure = rootEntryBudget(runs, most);
  std::vector<PlanFile> fewer;
  for (int entries = limit - 1; entries >= 0; --entries) {
    fewer = planWithinRow(rows, entries);
    if (entries <= sure || placesInRuns(fewer, runs)) break;
  }
  std::optional<std::vector<PlanFile>> found =
      searchSetThatPlaces(rows, runs, static_cast<uint16_t>(planClusters(fewer)), searchSteps);
  return found ? *found : fewer;
}

std::vector<PlanFile> planForRuns(const PlanProgress& progress, const std::vector<PlanFile>& files,
                                  uint16_t capacity, const std::vector<uint16_t>& runs) {
  EntryRows rows = makeEntryRows(capacity, runEntries(runs), rootPlanMemory);
  const uint16_t longest = longestRun(runs);
  size_t considered = addToRows(rows, files, 0, longest, progress, 0);
  // Exactly full within the entries settles the plan, if its copies find their places; else
  // the files behind may make one that does.
  if (considered < files.size() && !placesInRuns(planWithinRow(rows, rows.count - 1), runs)) {
    addToRows(rows, files, considered, longest, progress, rows.count);
  }
  return planWithinRuns(rows, runs);
}

void writePlanChain(uint16_t capacity, const std::vector<PlanFile>& plan) {
  uint16_t at = capacity;
  auto remaining = static_cast<uint16_t>(planClusters(plan));
  bestFill[at] = 0;  // the empty plan, unless a link follows
  lastFile[at] = 0;
  restCapacity[at] = 0;
  for (const PlanFile& file : plan) {
    const auto next = static_cast<uint16_t>(remaining - file.clusters);
    bestFill[at] = remaining;
    lastFile[at] = file.file;
    restCapacity[at] = next;
    at = next;
    remaining = next;
  }
}

void planWithinEntries(const PlanProgress& progress, uint16_t capacity, uint16_t entries,
                       EntriesOf entriesOf, size_t memoryBytes) {
  EntryRows rows = makeEntryRows(capacity, entries, memoryBytes);
  addToRows(rows, candidateFiles(capacity, entriesOf), 0, 0xFFFF, progress, 0);
  writePlanChain(capacity, planWithinRow(rows, rows.count - 1));
}

std::vector<uint16_t> planOfFiles(const std::vector<PlanFile>& files, uint16_t capacity,
                                  uint16_t rootEntries) {
  std::vector<PlanFile> plan = literalPlanOf(files, capacity);
  uint32_t entries = 0;
  for (const PlanFile& file : plan) entries += file.entries;
  if (entries > rootEntries) {
    EntryRows rows = makeEntryRows(capacity, rootEntries, rootPlanMemory);
    addToRows(rows, files, 0, rootEntries, PlanProgress{}, 0);
    plan = planWithinRow(rows, rows.count - 1);
  }
  std::vector<uint16_t> numbers;
  numbers.reserve(plan.size());
  for (const PlanFile& file : plan) numbers.push_back(file.file);
  return numbers;
}
