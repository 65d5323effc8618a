// The plan within the free root entries as well as the free clusters: against every subset of
// small tables, against reachability by prefixes of the table on larger ones, the literal plan
// standing when it fits, the windows of a small work memory, and the summary and preview of a
// plan that the root directory limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "copyrun/plan_step.h"
#include "literal_planner.h"
#include "packing/fill_tables.h"
#include "packing/free_entry_runs.h"
#include "packing/plan_candidates.h"
#include "packing/plan_summary.h"
#include "packing/plan_within_entries.h"
#include "packing/planner.h"
#include "plan_fixture.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "support/screen_text.h"

namespace {

// The root entries of each file in the tests, by file number (slot 0 unused).
std::vector<uint16_t> entriesOfFile;
uint16_t tableEntries(uint16_t file) { return entriesOfFile.at(file); }

struct Table {
  std::vector<uint16_t> clusters;
  std::vector<bool> candidate;  // empty: every file
  std::vector<uint16_t> entries;
};

std::string describe(const Table& table, uint16_t capacity, uint32_t limit) {
  std::ostringstream text;
  text << "capacity " << capacity << ", entries " << limit << ", files (clusters/entries)";
  for (size_t n = 0; n < table.clusters.size(); ++n) {
    text << ' ' << table.clusters[n] << '/' << table.entries[n];
    if (!table.candidate.empty() && !table.candidate[n]) text << "(not a candidate)";
  }
  return text.str();
}

void load(const Table& table, uint16_t capacity, uint16_t limit) {
  setFiles(table.clusters, table.candidate);
  entriesOfFile.assign(1, 0);
  entriesOfFile.insert(entriesOfFile.end(), table.entries.begin(), table.entries.end());
  freeClusters = capacity;
  freeRootEntries = limit;
}

bool inAnyPlan(const Table& table, size_t n) {
  return (table.candidate.empty() || table.candidate[n]) && table.clusters[n] != 0;
}

// The plan by its definition, over every subset: the largest total of clusters among the sets
// of candidates within the capacity and the entries; among sets of that total, the one whose
// last file comes earliest, then the file before it, and so on, which is the smallest mask
// when bit n stands for file n + 1 (masks are tried in ascending order, and only a larger
// total replaces the one kept).
std::vector<uint16_t> planOfAllSubsets(const Table& table, uint16_t capacity, uint32_t limit) {
  const size_t count = table.clusters.size();
  uint32_t bestMask = 0;
  uint32_t bestTotal = 0;
  for (uint32_t mask = 0; mask < (1u << count); ++mask) {
    uint32_t total = 0, entries = 0;
    bool possible = true;
    for (size_t n = 0; n < count && possible; ++n) {
      if (!(mask >> n & 1)) continue;
      possible = inAnyPlan(table, n);
      total += table.clusters[n];
      entries += table.entries[n];
    }
    if (possible && total <= capacity && entries <= limit && total > bestTotal) {
      bestTotal = total;
      bestMask = mask;
    }
  }
  std::vector<uint16_t> plan;
  for (size_t n = 0; n < count; ++n) {
    if (bestMask >> n & 1) plan.push_back(static_cast<uint16_t>(n + 1));
  }
  return plan;
}

// The same plan on tables too large for every subset: the sums that files 1 to m reach within
// e entries, for every prefix m; the last file of the plan is the shortest prefix that reaches
// the largest total, and the rest is the plan of the total less it within the entries less it
// among the files before it.
constexpr size_t largestSum = 2000;
std::vector<uint16_t> planOfPrefixes(const Table& table, uint16_t capacity, uint32_t limit) {
  using Sums = std::bitset<largestSum + 1>;
  const size_t count = table.clusters.size();
  std::vector<std::vector<Sums>> reached(count + 1, std::vector<Sums>(limit + 1));
  for (Sums& row : reached[0]) row[0] = true;
  for (size_t m = 1; m <= count; ++m) {
    reached[m] = reached[m - 1];
    const uint16_t entries = table.entries[m - 1];
    if (!inAnyPlan(table, m - 1)) continue;
    for (uint32_t e = entries; e <= limit; ++e) {
      reached[m][e] |= reached[m - 1][e - entries] << table.clusters[m - 1];
    }
  }
  uint32_t total = capacity;
  while (!reached[count][limit][total]) --total;
  std::vector<uint16_t> plan;
  uint32_t entries = limit;
  while (total > 0) {
    size_t m = 1;
    while (!reached[m][entries][total]) ++m;
    plan.insert(plan.begin(), static_cast<uint16_t>(m));
    total -= table.clusters[m - 1];
    entries -= table.entries[m - 1];
  }
  return plan;
}

// A root directory of `slots` entries, used or free, as the copy meets it: each copy takes the
// first `n` free entries side by side, from the top; with a label to come, the last free entry
// is kept for it. True when every copy in table order finds its entries.
struct RootSlots {
  std::vector<bool> used;
  bool label = false;
};

bool copiesFindTheirEntries(RootSlots root, const std::vector<uint16_t>& entries) {
  if (root.label) {
    for (size_t slot = root.used.size(); slot-- > 0;) {
      if (!root.used[slot]) {
        root.used[slot] = true;
        break;
      }
    }
  }
  for (uint16_t needed : entries) {
    size_t start = 0, length = 0;
    for (size_t slot = 0; slot < root.used.size() && length < needed; ++slot) {
      if (root.used[slot]) {
        length = 0;
      } else if (length++ == 0) {
        start = slot;
      }
    }
    if (length < needed) return false;
    for (size_t slot = start; slot < start + needed; ++slot) root.used[slot] = true;
  }
  return true;
}

// The runs of free entries the disk check reports for the directory, the label's entry taken
// off the last.
std::vector<uint16_t> runsOf(const RootSlots& root) {
  std::vector<uint16_t> runs;
  uint16_t run = 0;
  for (bool used : root.used) {
    if (!used) {
      ++run;
    } else if (run != 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run != 0) runs.push_back(run);
  if (root.label && !runs.empty()) --runs.back();
  return runs;
}

std::string describeSlots(const RootSlots& root) {
  std::string text = ", root ";
  for (bool used : root.used) text += used ? 'x' : '.';
  return text + (root.label ? " with a label to come" : "");
}

// The plan by its definition within a root directory: the largest total among the sets of
// candidates within the capacity whose copies find their entries, the smallest mask among them.
std::vector<uint16_t> planOfSubsetsThatPlace(const Table& table, uint16_t capacity,
                                             const RootSlots& root) {
  const size_t count = table.clusters.size();
  uint32_t bestMask = 0;
  uint32_t bestTotal = 0;
  for (uint32_t mask = 0; mask < (1u << count); ++mask) {
    uint32_t total = 0;
    std::vector<uint16_t> entries;
    bool possible = true;
    for (size_t n = 0; n < count && possible; ++n) {
      if (!(mask >> n & 1)) continue;
      possible = inAnyPlan(table, n);
      total += table.clusters[n];
      entries.push_back(table.entries[n]);
    }
    if (possible && total <= capacity && total > bestTotal &&
        copiesFindTheirEntries(root, entries)) {
      bestTotal = total;
      bestMask = mask;
    }
  }
  std::vector<uint16_t> plan;
  for (size_t n = 0; n < count; ++n) {
    if (bestMask >> n & 1) plan.push_back(static_cast<uint16_t>(n + 1));
  }
  return plan;
}


class RootLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { keys = &resetPackingState(); }

  // Plans the table with the test's entry counts and reads the plan back; checks that the chain
  // of the capacity, which the preview walks, holds the plan's files from the last to the first
  // with the total of their clusters.
  std::vector<uint16_t> plan(const std::string& label) {
    computeFillCounting(planProgressLines, tableEntries);
    return readChain(label);
  }

  std::vector<uint16_t> readChain(const std::string& label) {
    for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags &= ~flagPlaced;
    int32_t bytes = readBackPlan();
    std::vector<uint16_t> placed = placedFiles();
    EXPECT_EQ(placedCount, placed.size()) << label;
    uint32_t total = 0, entries = 0;
    for (uint16_t file : placed) {
      total += fileTable[file].clusters;
      entries += entriesOfFile[file];
    }
    EXPECT_EQ(bytes, static_cast<int32_t>(total * clusterBytes)) << label;
    EXPECT_LE(entries, freeRootEntries) << label;
    uint16_t capacity = planCapacity();
    EXPECT_EQ(bestFill[capacity], total) << label;
    std::vector<uint16_t> chain;
    for (uint16_t at = capacity; lastFile[at] != 0;) {
      chain.insert(chain.begin(), lastFile[at]);
      if (restCapacity[at] == 0) break;
      EXPECT_LT(restCapacity[at], at) << label;
      at = restCapacity[at];
    }
    EXPECT_EQ(chain, placed) << label;
    return placed;
  }

  FillArrays arrays;
  ScriptedFrontend* keys = nullptr;
};

// Random tables of up to 12 files: empty files, non-candidates, files larger than the disk,
// equal sizes (ties), one entry a file or 1 to 21, and entry limits of 0, 1, the number of
// candidates and between.
TEST_F(RootLimitTest, SmallTablesGiveThePlanOfAllSubsets) {
  std::mt19937 random(1224);
  int limited = 0;
  for (int round = 0; round < 6000; ++round) {
    size_t count = 1 + random() % 12;
    uint16_t capacity = static_cast<uint16_t>(random() % 40);
    uint32_t largest = round % 3 == 0 ? 3 : capacity / 2 + 2;
    Table table;
    uint16_t candidates = 0;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(random() % (largest + 1)));
      table.candidate.push_back(random() % 6 != 0);
      table.entries.push_back(static_cast<uint16_t>(round % 4 == 0 ? 1 + random() % 21
                                                    : round % 4 == 1 ? 1
                                                                     : 1 + random() % 3));
      candidates = static_cast<uint16_t>(candidates + table.candidate.back());
    }
    const uint16_t limits[] = {0, 1, candidates, static_cast<uint16_t>(random() % (count + 3)),
                               static_cast<uint16_t>(random() % 30)};
    uint16_t limit = limits[round % 5];
    load(table, capacity, limit);
    std::string label = describe(table, capacity, limit);
    std::vector<uint16_t> expected = planOfAllSubsets(table, capacity, limit);
    ASSERT_EQ(plan(label), expected) << label;
    if (expected != planOfAllSubsets(table, capacity, 0xFFFF)) ++limited;
  }
  EXPECT_GT(limited, 1000);  // the entries decide many of the plans
}

// Every table of up to four files of 0 to 3 clusters and 1 or 2 entries, at capacities 0 to 7
// and entry limits 0 to 4.
TEST_F(RootLimitTest, EverySmallTableGivesThePlanOfAllSubsets) {
  for (size_t count = 1; count <= 4; ++count) {
    Table table{std::vector<uint16_t>(count, 0), {}, std::vector<uint16_t>(count, 1)};
    for (;;) {
      for (uint16_t capacity = 0; capacity <= 7; ++capacity) {
        for (uint16_t limit = 0; limit <= 4; ++limit) {
          load(table, capacity, limit);
          std::string label = describe(table, capacity, limit);
          ASSERT_EQ(plan(label), planOfAllSubsets(table, capacity, limit)) << label;
        }
      }
      size_t digit = 0;
      while (digit < count) {
        if (++table.clusters[digit] <= 3) break;
        table.clusters[digit] = 0;
        if (++table.entries[digit] <= 2) break;
        table.entries[digit] = 1;
        ++digit;
      }
      if (digit == count) break;
    }
  }
}

TEST_F(RootLimitTest, LargerTablesGiveThePlanOfPrefixes) {
  std::mt19937 random(6000);
  for (int round = 0; round < 40; ++round) {
    size_t count = 100 + random() % 200;
    uint16_t capacity = static_cast<uint16_t>(200 + random() % (largestSum - 200));
    Table table;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(random() % (round % 2 ? 12 : 60)));
      table.entries.push_back(static_cast<uint16_t>(round % 3 ? 1 : 1 + random() % 4));
    }
    uint16_t limit = static_cast<uint16_t>(random() % 80);
    load(table, capacity, limit);
    std::string label = describe(table, capacity, limit);
    ASSERT_EQ(plan(label), planOfPrefixes(table, capacity, limit)) << label;
  }
}

// A plan whose files fit the entries is the literal plan, every word of the tables as the
// literal steps leave them; one entry less and the chain is the plan within the entries.
TEST_F(RootLimitTest, TheLiteralPlanStandsWhenItsFilesFit) {
  std::mt19937 random(112);
  for (int round = 0; round < 800; ++round) {
    size_t count = 1 + random() % 40;
    uint16_t capacity = static_cast<uint16_t>(random() % 300);
    Table table;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(random() % (capacity / 3 + 2)));
      table.candidate.push_back(random() % 7 != 0);
      table.entries.push_back(static_cast<uint16_t>(1 + random() % (round % 2 ? 1 : 5)));
    }
    for (std::vector<uint16_t>* words : {&arrays.best, &arrays.last, &arrays.rest}) {
      words->assign(fillTableWords, 0xBEEF);
    }
    load(table, capacity, 0xFFFF);
    literalFill();
    std::vector<uint16_t> best = arrays.best, last = arrays.last, rest = arrays.rest;
    uint32_t needed = 0;
    for (uint16_t file : readChain("literal")) needed += table.entries[file - 1];

    std::string label = describe(table, capacity, needed);
    for (std::vector<uint16_t>* words : {&arrays.best, &arrays.last, &arrays.rest}) {
      words->assign(fillTableWords, 0xBEEF);
    }
    load(table, capacity, static_cast<uint16_t>(needed));
    plan(label);
    ASSERT_EQ(arrays.best, best) << label;
    ASSERT_EQ(arrays.last, last) << label;
    ASSERT_EQ(arrays.rest, rest) << label;
    if (needed == 0) continue;
    load(table, capacity, static_cast<uint16_t>(needed - 1));
    ASSERT_EQ(plan(label), planOfPrefixes(table, capacity, needed - 1)) << label;
  }
}

// The work memory: all rows with windows of 1 to 3 rows of first files (the rows are worked
// through again as the chain goes down), and fewer rows than the entries with a window of one
// row (the plan keeps to the entries of the rows).
TEST_F(RootLimitTest, ASmallWorkMemoryGivesThePlanOfItsRows) {
  std::mt19937 random(720);
  for (int round = 0; round < 60; ++round) {
    size_t count = 20 + random() % 120;
    uint16_t capacity = static_cast<uint16_t>(50 + random() % 900);
    Table table;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(random() % 30));
      table.entries.push_back(static_cast<uint16_t>(1 + random() % 3));
    }
    uint16_t limit = static_cast<uint16_t>(3 + random() % 40);
    bool fewerRows = round % 4 == 3;
    size_t rows = fewerRows ? 1 + random() % limit : limit + 1u;
    size_t windowRows = fewerRows ? 1 : 1 + round % 3;
    load(table, capacity, limit);
    std::string label = describe(table, capacity, limit) + ", rows " + std::to_string(rows) +
                        ", window " + std::to_string(windowRows);
    planWithinEntries(PlanProgress{}, capacity, limit, tableEntries,
                      rootPlanBytes(capacity, rows, windowRows));
    ASSERT_EQ(readChain(label), planOfPrefixes(table, capacity, static_cast<uint32_t>(rows - 1)))
        << label;
  }
}

TEST_F(RootLimitTest, RuleExamples) {
  struct Case {
    const char* label;
    Table table;
    uint16_t capacity, limit;
    std::vector<uint16_t> plan;
    uint16_t lastShown;
  };
  const Case cases[] = {
      {"no entry: nothing placed", {{3, 4, 2}, {}, {1, 1, 1}}, 9, 0, {}, 3},
      {"one entry: the largest file, the first of equals",
       {{2, 6, 3, 6, 1}, {}, {1, 1, 1, 1, 1}}, 9, 1, {2}, 5},
      {"two pairs fill the disk: the pair ending earlier, and the pass stops there",
       {{5, 2, 3, 6, 4, 5}, {}, {1, 1, 1, 1, 1, 1}}, 10, 2, {4, 5}, 5},
      {"the file of two entries that would fill the disk is left out",
       {{4, 4, 2, 3}, {}, {1, 1, 2, 1}}, 10, 3, {1, 2}, 4},
      {"entries for every candidate: the literal plan", {{3, 4, 2, 5}, {}, {1, 1, 1, 1}}, 9, 4,
       {1, 2, 3}, 3},
      {"exactly full within the entries ends the second pass", {{4, 6, 10, 2}, {}, {1, 1, 1, 1}},
       10, 1, {3}, 3},
  };
  for (const Case& c : cases) {
    SetUp();
    load(c.table, c.capacity, c.limit);
    EXPECT_EQ(plan(c.label), c.plan) << c.label;
    std::string shown = "Placing file: F" + std::to_string(c.lastShown) + ".DAT";
    EXPECT_EQ(rowText(20, 5, static_cast<int>(shown.size())), shown) << c.label;
  }
}

// `text` written over `line` from screen column `column` (the line starts at column 5).
std::string overlay(std::string line, int column, const std::string& text) {
  return line.replace(static_cast<size_t>(column - 5), text.size(), text);
}

// 300 files of one cluster and 100 of twenty on a fresh 1.44 MB disk (2847 clusters of 512
// bytes) with 224 root entries: all the large files and the first 124 small ones, 2124
// clusters, in the summary and through the preview, whichever come first in the table.
TEST_F(RootLimitTest, ManySmallFilesAndSomeLargeOnesInTheSummaryAndPreview) {
  const std::string fileText =
      "File      of      -                        bytes                      ";
  const std::string summaryText =
      "Total files:     of      Free bytes on floppy:          (        full)";
  // 723 clusters stay free; 2124 / 2847 is 74.60%.
  const std::string summary = overlay(
      overlay(overlay(overlay(summaryText, 18, "224"), 25, "400"), 52, "370176"), 62, "74.60%");
  for (bool smallFirst : {true, false}) {
    SetUp();
    std::vector<uint16_t> clusters(smallFirst ? 300 : 100, smallFirst ? 1 : 20);
    clusters.insert(clusters.end(), smallFirst ? 100 : 300, smallFirst ? 20 : 1);
    setFiles(clusters);
    freeClusters = 2847;
    freeRootEntries = 224;
    entriesOfFile.assign(401, 1);
    std::vector<uint16_t> expected;
    for (uint16_t file = 1; file <= 224; ++file) {
      expected.push_back(smallFirst && file > 124 ? static_cast<uint16_t>(file + 176) : file);
    }
    // The chain runs from the last file of the table to the first.
    std::string lastShown = "F" + std::to_string(expected.front()) + ".DAT";
    std::string lastSize = std::to_string(fileTable[expected.front()].size);
    keys->key('y').then([&] { EXPECT_EQ(rowText(19, 5, 70).substr(0, 3), "Use"); });
    for (int n = 1; n < 224; ++n) keys->extended(scanDown);
    keys->then([&] {
      EXPECT_EQ(rowText(20, 5, 70),
                overlay(overlay(overlay(overlay(fileText, 10, "224"), 18, "224"), 25, lastShown),
                        40, lastSize));
      EXPECT_EQ(cellChar(20, 3), 0x18);
    });
    keys->extended(scanDown).then([this] { EXPECT_EQ(keys->bells, 1); });  // past the last file
    keys->key(keyEnter);
    computeFill(planProgressLines);
    EXPECT_EQ(rowText(19, 5, 70).substr(0, 12), "Computing...");
    ASSERT_EQ(showPlanSummary(), 0);
    EXPECT_TRUE(keys->script.empty());
    EXPECT_EQ(placedFiles(), expected);
    EXPECT_EQ(placedCount, 224);

    SetUp();
    setFiles(clusters);
    freeClusters = 2847;
    freeRootEntries = 224;
    options.previewFiles = false;
    keys->key(keyEnter);
    computeFill(planProgressLines);
    ASSERT_EQ(showPlanSummary(), 0);
    EXPECT_EQ(rowText(19, 5, 70), summary);
    EXPECT_EQ(placedFiles(), expected);
  }
}

// Random directories of up to 20 entries, some used, so that the free ones lie in runs of every
// length (runs shorter than the longest name, single free entries), with and without a label to
// come; up to 9 files of 1 to 5 entries. The plan is the plan of all subsets whose copies find
// their entries, and many of those differ from the plan within the count of free entries.
TEST_F(RootLimitTest, PlansWithinRunsGiveThePlanOfAllSubsetsThatFindTheirEntries) {
  std::mt19937 random(2024);
  int decided = 0;
  for (int round = 0; round < 3000; ++round) {
    RootSlots root;
    root.used.resize(1 + random() % 20);
    const auto usedIn8 = random() % 7;
    for (size_t slot = 0; slot < root.used.size(); ++slot) root.used[slot] = random() % 8 < usedIn8;
    root.label = random() % 4 == 0;
    const std::vector<uint16_t> runs = runsOf(root);
    uint16_t free = 0;
    for (uint16_t run : runs) free = static_cast<uint16_t>(free + run);
    if (free == 0) continue;  // the run ends before planning

    size_t count = 1 + random() % 9;
    uint16_t capacity = static_cast<uint16_t>(random() % 30);
    Table table;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(random() % (capacity / 2 + 3)));
      table.candidate.push_back(random() % 8 != 0);
      table.entries.push_back(static_cast<uint16_t>(1 + random() % (round % 3 == 0 ? 2 : 5)));
    }
    load(table, capacity, free);
    freeRootRuns = runs;
    std::string label = describe(table, capacity, free) + describeSlots(root);
    std::vector<uint16_t> expected = planOfSubsetsThatPlace(table, capacity, root);
    std::vector<uint16_t> planned = plan(label);
    ASSERT_EQ(planned, expected) << label;
    if (expected != planOfAllSubsets(table, capacity, free)) ++decided;
  }
  EXPECT_GT(decided, 500);  // the runs decide many of the plans
}

// Where the search gives up (here at once), the plan is one whose copies find their entries,
// no smaller than the plan within the entries any set of the candidates is sure to find.
TEST_F(RootLimitTest, WithoutTheSearchThePlanStillFindsItsEntries) {
  std::mt19937 random(77);
  int best = 0, rounds = 0;
  for (int round = 0; round < 1500; ++round) {
    RootSlots root;
    root.used.resize(4 + random() % 20);
    for (size_t slot = 0; slot < root.used.size(); ++slot) root.used[slot] = random() % 8 < 3;
    root.label = random() % 4 == 0;
    const std::vector<uint16_t> runs = runsOf(root);
    uint16_t free = 0;
    for (uint16_t run : runs) free = static_cast<uint16_t>(free + run);
    if (free == 0) continue;
    size_t count = 1 + random() % 9;
    uint16_t capacity = static_cast<uint16_t>(random() % 30);
    Table table;
    for (size_t n = 0; n < count; ++n) {
      table.clusters.push_back(static_cast<uint16_t>(1 + random() % (capacity / 2 + 3)));
      table.entries.push_back(static_cast<uint16_t>(1 + random() % 4));
    }
    load(table, capacity, free);
    std::string label = describe(table, capacity, free) + describeSlots(root);
    const uint16_t longest = *std::max_element(runs.begin(), runs.end());
    EntryRows rows = makeEntryRows(capacity, free, rootPlanMemory);
    addToRows(rows, candidateFiles(capacity, tableEntries), 0, longest, PlanProgress{}, rows.count);
    std::vector<uint16_t> entries;
    uint32_t total = 0;
    for (const PlanFile& file : planWithinRuns(rows, runs, 0)) {
      entries.insert(entries.begin(), file.entries);
      total += file.clusters;
    }
    ASSERT_TRUE(copiesFindTheirEntries(root, entries)) << label;

    uint32_t optimum = 0;
    for (uint16_t file : planOfSubsetsThatPlace(table, capacity, root)) {
      optimum += table.clusters[file - 1];
    }
    ASSERT_LE(total, optimum) << label;
    Table fitting = table;  // the files that fit the longest run, within the sure entries
    uint16_t most = 1;
    for (size_t n = 0; n < count; ++n) {
      if (table.entries[n] > longest) fitting.clusters[n] = 0;
      if (fitting.clusters[n] != 0) most = std::max(most, table.entries[n]);
    }
    uint32_t sure = 0;
    for (uint16_t file : planOfAllSubsets(fitting, capacity, rootEntryBudget(runs, most))) {
      sure += table.clusters[file - 1];
    }
    ASSERT_GE(total, sure) << label;
    best += total == optimum;
    ++rounds;
  }
  EXPECT_GT(best, rounds * 9 / 10);
}

}  // namespace
