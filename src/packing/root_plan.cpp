#include "packing/root_plan.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "packing/root_runs.h"
#include "packing/sum_rows.h"

namespace {

// With the FillTables, the row of the literal plan and two lists of candidates, planning keeps
// under 16 MiB.
static_assert(rootPlanMemory + 3 * fillTableBytes + 2 * maxFiles * sizeof(PlanFile) +
                  (sumRowWords(fillTableWords - 1) + 1) * sizeof(uint64_t) <
              size_t{16} << 20);

// Empties rows 0 to high and puts the window at its top.
void startRows(EntryRows& rows, int high) {
  rows.high = high;
  rows.low = std::max(0, high - rows.windowRows + 1);
  std::fill(rows.bits.begin(), rows.bits.begin() + static_cast<ptrdiff_t>(high + 1) * rows.stride,
            uint64_t{0});
  for (int entries = 0; entries <= high; ++entries) {
    const bool empty = rows.exact && entries > 0;
    rows.row(entries)[0] = empty ? 0 : 1;
    rows.top[static_cast<size_t>(entries)] = empty ? int16_t{-1} : int16_t{0};
  }
}

// The step of file `index` of `added` over rows high down to its entries: each row takes in the
// sums of the row of its entries less the file's, raised by the file's clusters, no higher than
// that row's largest sum raised. Downward, the row read still holds the sums from before this
// file. A row's largest sum is the highest bit any step brought into it.
void raiseRows(EntryRows& rows, uint16_t index) {
  const PlanFile file = rows.added[index];
  for (int entries = rows.high; entries >= file.entries; --entries) {
    const int from = entries - file.entries;
    if (rows.top[static_cast<size_t>(from)] < 0) continue;  // no set to raise
    const int reach =
        std::min<int>(rows.capacity, rows.top[static_cast<size_t>(from)] + file.clusters);
    const int topWord = reach / 64;
    const uint64_t topMask = topWord == rows.lastWord ? rows.lastMask : ~uint64_t{0};
    int highest = -1;  // the largest sum the file brings into the row
    auto noteHighest = [&highest](int word, uint64_t bits) {
      if (highest < 0) highest = word * 64 + 63 - std::countl_zero(bits);  // words come downward
    };
    if (entries >= rows.low) {
      uint16_t* firsts = rows.firsts(entries);
      raiseSums(rows.row(entries), rows.row(from), topWord, topMask, file.clusters,
                [firsts, index, &noteHighest](int word, uint64_t bits) {
                  noteHighest(word, bits);
                  const int base = word * 64;
                  do {
                    firsts[base + std::countr_zero(bits)] = index;
                    bits &= bits - 1;
                  } while (bits != 0);
                });
    } else {
      raiseSums(rows.row(entries), rows.row(from), topWord, topMask, file.clusters, noteHighest);
    }
    int16_t& top = rows.top[static_cast<size_t>(entries)];
    if (highest > top) top = static_cast<int16_t>(highest);
  }
}

void refill(EntryRows& rows, size_t count) {
  for (size_t n = 0; n < count; ++n) raiseRows(rows, static_cast<uint16_t>(n));
}

uint16_t largestSum(EntryRows& rows, int entries) {
  const uint64_t* row = rows.row(entries);
  int word = rows.top[static_cast<size_t>(entries)] / 64;
  while (row[word] == 0) --word;  // a row with a sum
  return static_cast<uint16_t>(word * 64 + 63 - std::countl_zero(row[word]));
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
    if (--search.steps < 0) {
      search.exhausted = true;
      return false;
    }
    const PlanFile& file = rows.added[n];
    if (file.clusters > total || file.entries > entries) continue;
    const auto rest = static_cast<uint16_t>(total - file.clusters);
    const int restEntries = entries - file.entries;
    if (rest != 0 && !(hasSum(rows.row(restEntries), rest) && rows.firsts(restEntries)[rest] < n)) {
      continue;
    }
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
  if (rows.exact || !rows.whole || rows.low != 0 || rows.high != limit) return std::nullopt;
  SetSearch search{rows, runs, steps, false, {}};
  for (int total = largestSum(rows, limit); total >= leastTotal; --total) {
    if (!hasSum(rows.row(limit), static_cast<uint16_t>(total))) continue;
    if (findSetThatPlaces(search, static_cast<uint16_t>(total), limit, rows.added.size())) {
      return search.chosen;
    }
    if (search.exhausted) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

size_t rootPlanBytes(uint16_t capacity, size_t rows, size_t windowRows) {
  return rows * ((sumRowWords(capacity) + 1u) * sizeof(uint64_t) + sizeof(uint16_t)) +
         windowRows * (capacity + 1u) * sizeof(uint16_t);
}

EntryRows makeEntryRows(uint16_t capacity, uint16_t entries, size_t memoryBytes, bool exact) {
  EntryRows rows;
  rows.capacity = capacity;
  rows.exact = exact;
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
  rows.firstFile.reset(new uint16_t[static_cast<size_t>(rows.windowRows) * (capacity + 1u)]);
  startRows(rows, rows.count - 1);
  return rows;
}

size_t addToRows(EntryRows& rows, const std::vector<PlanFile>& files, size_t first,
                 uint16_t mostEntries, const PlanProgress& progress, bool stopWhenFull) {
  const int limit = rows.count - 1;
  for (size_t n = first; n < files.size(); ++n) {
    const PlanFile& file = files[n];
    if (progress.placing) progress.placing(file.file);
    if (file.clusters != 0 && file.clusters <= rows.capacity && file.entries <= mostEntries &&
        file.entries <= limit) {
      rows.added.push_back(file);
      raiseRows(rows, static_cast<uint16_t>(rows.added.size() - 1));
    }
    if (stopWhenFull && hasSum(rows.row(limit), rows.capacity)) return n + 1;
  }
  return files.size();
}

// The chain from the largest total within the entries: each link is the first file with which
// its row reached the sum, and the next link is the sum less its clusters in the row of the
// entries less its entries, reached by earlier files only.
std::vector<PlanFile> planOfRow(EntryRows& rows, int entries) {
  if (!rows.whole || entries > rows.high || entries < rows.low) {
    startRows(rows, entries);
    refill(rows, rows.added.size());
    rows.whole = true;
  }
  std::vector<PlanFile> plan;
  if (rows.top[static_cast<size_t>(entries)] < 0) return plan;
  uint16_t remaining = largestSum(rows, entries);
  int row = entries;
  size_t earlier = rows.added.size();  // the files before the last link
  while (remaining > 0) {
    if (row < rows.low) {  // the window moves down: the rows are worked out again for it
      startRows(rows, row);
      refill(rows, earlier);
      rows.whole = false;
    }
    const uint16_t index = rows.firsts(row)[remaining];
    const PlanFile& file = rows.added[index];
    plan.push_back(file);
    remaining = static_cast<uint16_t>(remaining - file.clusters);
    row -= file.entries;
    earlier = index;
  }
  return plan;
}

std::vector<PlanFile> planWithinRuns(EntryRows& rows, const std::vector<uint16_t>& runs,
                                     long searchSteps) {
  const int limit = rows.count - 1;
  std::vector<PlanFile> plan = planOfRow(rows, limit);
  if (placesInRuns(plan, runs)) return plan;
  uint16_t most = 1;
  for (const PlanFile& file : rows.added) most = std::max(most, file.entries);
  const uint16_t sure = rootEntryBudget(runs, most);
  std::vector<PlanFile> fewer;
  for (int entries = limit - 1; entries >= 0; --entries) {
    fewer = planOfRow(rows, entries);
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
  size_t considered = addToRows(rows, files, 0, longest, progress, true);
  // Exactly full within the entries settles the plan, if its copies find their places; else
  // the files behind may make one that does.
  if (considered < files.size() && !placesInRuns(planOfRow(rows, rows.count - 1), runs)) {
    addToRows(rows, files, considered, longest, progress, false);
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
  addToRows(rows, candidateFiles(capacity, entriesOf), 0, 0xFFFF, progress, true);
  writePlanChain(capacity, planOfRow(rows, rows.count - 1));
}
