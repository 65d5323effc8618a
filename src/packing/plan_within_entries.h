#pragma once
// The plan within the free entries of the root directory as well as its free clusters, for a
// run whose literal plan would need more entries than the directory has free, or whose copies
// would not all find their places in its runs of free entries.
//
// The plan within e entries is the largest total of clusters among the sets of candidates that
// fit both limits. Among the sets of that total it is the one whose last file in table order
// comes earliest; among those ending in that file, the one whose file before it comes earliest,
// and so on from the back of the table: the set of smallest sum of 2^(file number). That is the
// set the literal steps build when every entry count has a best fill of its own: the last file
// is the first with which the total was reached within the entries, and the chain goes on from
// the total less its clusters within the entries less its entries. With entries to spare it is
// the literal plan itself, which is why a literal plan that fits the entries stands as it is.
//
// Within runs of free entries, the plan is the first by the same order among the sets of the
// largest total whose copies all find their places first-fit (free_entry_runs.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "packing/plan_candidates.h"

// The work memory of the plan: one row of reached sums for every entry count, and the file that
// first reached each sum of a window of those rows.
constexpr size_t rootPlanMemory = size_t{15} << 20;

// The memory of `rows` rows of reached sums (entry counts 0 to rows - 1) and `windowRows` rows of
// first files, for sums 0 to capacity.
size_t rootPlanBytes(uint16_t capacity, size_t rows, size_t windowRows);

// Row e holds the sums that sets of the files added so far reach with exactly e entries (row 0
// the empty set), the largest and the smallest of them (-1 for a row without a sum), and a band
// of its words, filledLow to filledHigh, known to hold every sum (none when filledLow >
// filledHigh), which no step needs to raise. For the rows of the window, low to high, firstFile
// holds at each reached sum the file (its place in `added`) with which the row first reached
// it. A sum reached within e entries is one of rows 0 to e; the first file with which it was is
// the earliest of theirs. When the window does not hold the rows a plan needs, the rows are
// worked out again for the window that does.
struct EntryRows {
  uint16_t capacity = 0;
  int lastWord = 0;
  uint64_t lastMask = 0;
  int stride = 0;  // words of a row with its leading 0 word
  int count = 0;   // rows 0 to count - 1
  int windowRows = 0;
  int low = 0, high = 0;  // the window
  int valid = 0;          // rows 0 to valid hold the sums of every file added
  int highestFull = -1;   // the highest row that reached the capacity
  std::vector<uint64_t> bits;
  std::vector<int16_t> top, bottom;
  std::vector<int16_t> filledLow, filledHigh;
  std::unique_ptr<uint16_t[]> firstFile;  // written before it is read: never cleared
  std::vector<PlanFile> added;

  uint64_t* row(int entries) { return bits.data() + static_cast<size_t>(entries) * stride + 1; }
  uint16_t* firsts(int entries) {
    return firstFile.get() + static_cast<size_t>(entries - low) * (capacity + 1u);
  }
};

// Rows for entry counts 0 to `entries` within `memoryBytes`, fewer when they do not fit.
EntryRows makeEntryRows(uint16_t capacity, uint16_t entries, size_t memoryBytes);

// Adds the files from `first` on in order that may be placed and need at most `mostEntries`
// (and the rows' limit), showing each file on `progress`; it stops once a row from `fullRow` up
// reaches the capacity (exactly full within the entries for row 0), never for a `fullRow`
// beyond the rows. Returns the place after the last file considered.
size_t addToRows(EntryRows& rows, const std::vector<PlanFile>& files, size_t first,
                 uint16_t mostEntries, const PlanProgress& progress, int fullRow);

// The plan within `entries` (at most count - 1) of the files added, last file first: the files
// of the largest total within the entries by the order above.
std::vector<PlanFile> planWithinRow(EntryRows& rows, int entries);
// The set of the largest sum with exactly `entries` that comes first in the same order, last
// file first; none when the row reaches no sum.
std::vector<PlanFile> planOfRow(EntryRows& rows, int entries);

// The steps the search for sets whose copies find their places may take (one row looked at for
// one sum is one step): some milliseconds.
constexpr long rootSearchSteps = long{1} << 21;

// The plan of the files added whose copies all find their places in `runs` (all files added
// that the plan may take, but those behind the plan of a full capacity when that plan finds its
// places): the plan within all rows when its copies do; else the first in the order above of
// the sets of the largest total whose copies do, by a search of at most `searchSteps`; and where
// that search gives up, the largest plan within fewer entries whose copies find their places,
// which the plan within the entries any set is sure to find (rootEntryBudget) ends.
std::vector<PlanFile> planWithinRuns(EntryRows& rows, const std::vector<uint16_t>& runs,
                                     long searchSteps = rootSearchSteps);

// The plan of `files` (candidateFiles) within `capacity` whose copies find their places in
// `runs`, showing each file on `progress`: planWithinRuns of the rows of every file that fits the
// longest run, those behind a full capacity left out when its plan finds its places.
std::vector<PlanFile> planForRuns(const PlanProgress& progress, const std::vector<PlanFile>& files,
                                  uint16_t capacity, const std::vector<uint16_t>& runs);

// Writes a plan (last file first) at `capacity` and down its chain into the FillTables (bestFill,
// lastFile and restCapacity; the other capacities keep what they held).
void writePlanChain(uint16_t capacity, const std::vector<PlanFile>& plan);

// Writes the plan within `entries` at `capacity` and down its chain into the FillTables,
// considering the candidates in table order and showing each on `progress`; it stops early once
// the capacity is exactly full within the entries. The work takes at most `memoryBytes`: when
// the window of rows that fits holds fewer rows than the entries, the rows are worked through
// again for each window the chain needs; when not even the rows of every entry count fit, the
// plan keeps to the entry counts that do.
void planWithinEntries(const PlanProgress& progress, uint16_t capacity, uint16_t entries,
                       EntriesOf entriesOf, size_t memoryBytes);

// The plan that computeFill makes of `files` (table order, numbered as the table they stand for)
// within `capacity` and one run of `rootEntries`: the literal plan, or the plan within the
// entries when its files need more. Its files' numbers, last first; nothing is shown or written.
std::vector<uint16_t> planOfFiles(const std::vector<PlanFile>& files, uint16_t capacity,
                                  uint16_t rootEntries);
