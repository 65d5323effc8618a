// Series planned disk by disk by the real planner, the table updated after each disk as a run
// updates it: against the literal plans of the same disks and against the fewest disks that any
// packing of the files needs; the forecast of the disks to come; the disk of a series whose
// literal plan stands; and the forecast of the files left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "copyrun/run_copy.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "packing/priority.h"
#include "packing/series_plan.h"
#include "plan_fixture.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

struct Series {
  uint16_t clusters = 0;  // of every disk, blank
  uint16_t entries = 0;   // root entries of every disk, one run
  std::vector<uint16_t> firstRuns;  // disk 1's free root entries in runs; none: like the rest
  std::vector<uint16_t> fileClusters;
  std::vector<uint16_t> fileEntries;
  uint8_t priority = priorityLarge;
};

std::string describe(const Series& series) {
  std::ostringstream text;
  text << "disks of " << series.clusters << " clusters and " << series.entries
       << " entries, priority " << int{series.priority} << ", files (clusters/entries)";
  for (size_t n = 0; n < series.fileClusters.size(); ++n) {
    text << ' ' << series.fileClusters[n] << '/' << series.fileEntries[n];
  }
  return text.str();
}

// The fewest disks of any packing: over the subsets, each disk one that fits both limits.
uint32_t fewestDisks(const Series& series) {
  const size_t count = series.fileClusters.size();
  const uint32_t all = (1u << count) - 1;
  std::vector<bool> fits(all + 1);
  for (uint32_t mask = 0; mask <= all; ++mask) {
    uint32_t clusters = 0, entries = 0;
    for (size_t n = 0; n < count; ++n) {
      if (!(mask >> n & 1)) continue;
      clusters += series.fileClusters[n];
      entries += series.fileEntries[n];
    }
    fits[mask] = clusters <= series.clusters && entries <= series.entries;
  }
  std::vector<uint32_t> fewest(all + 1, 0);
  for (uint32_t mask = 1; mask <= all; ++mask) {
    const uint32_t lowest = mask & (~mask + 1);  // the disk holding the lowest file
    const uint32_t others = mask ^ lowest;
    fewest[mask] = 0xFFFF;
    for (uint32_t sub = others;; sub = (sub - 1) & others) {
      if (fits[sub | lowest]) fewest[mask] = std::min(fewest[mask], 1 + fewest[others ^ sub]);
      if (sub == 0) break;
    }
  }
  return fewest[all];
}

// The table as the scan leaves it: tagged entries F1 ... of the series' files, in that order.
void loadSeries(const Series& series) {
  resetPackingState();
  options.priority = series.priority;
  options.deleteSource = 1;
  setFiles(series.fileClusters);
  for (size_t n = 0; n < series.fileEntries.size(); ++n) {
    fileTable[n + 1].rootEntries = static_cast<uint8_t>(series.fileEntries[n]);
  }
}

// One disk of the series as a run plans it: this disk blank like the rest, but for the runs of
// disk 1 (`first`).
void planDisk(const Series& series, uint16_t number, bool first) {
  for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags &= ~flagPlaced;
  orderByPriority();
  freeClusters = series.clusters;
  freeRootRuns = first && !series.firstRuns.empty() ? series.firstRuns
                                                    : std::vector<uint16_t>{series.entries};
  freeRootEntries = 0;
  for (uint16_t run : freeRootRuns) freeRootEntries += run;
  seriesDiskNumber = number;
  blankDiskClusters = series.clusters;
  blankDiskRootEntries = series.entries;
  computeFill(PlanProgress{});
  readBackPlan();
}

struct SeriesRun {
  uint32_t disks = 0;
  uint32_t forecast = 0;                // 1 + disksAfterThis of the first disk
  std::vector<std::vector<int>> plans;  // the planned files of each disk, by their place in
                                        // the series
};

// Disks until no file is left, each planned as a disk of the series (series) or as a disk that
// is none; every plan fits its disk and takes one file at least.
SeriesRun runSeries(const Series& series, bool asSeries, const std::string& label) {
  loadSeries(series);
  SeriesRun run;
  while (fileCount > 0) {
    if (run.disks > series.fileClusters.size()) {
      ADD_FAILURE() << "no end: " << label;
      break;
    }
    planDisk(series, asSeries ? static_cast<uint16_t>(run.disks + 1) : uint16_t{0},
             run.disks == 0);
    uint32_t clusters = 0, entries = 0;
    std::vector<int> plan;
    for (uint16_t file = 1; file <= fileCount; ++file) {
      if (!(fileTable[file].flags & flagPlaced)) continue;
      clusters += fileTable[file].clusters;
      entries += fileTable[file].rootEntries;
      plan.push_back(std::atoi(fileTable[file].name + 1));  // F1, F2, ...
    }
    std::sort(plan.begin(), plan.end());
    run.plans.push_back(plan);
    EXPECT_GT(placedCount, 0) << label;
    EXPECT_LE(clusters, series.clusters) << label;
    EXPECT_LE(entries, series.entries) << label;
    if (run.disks == 0) run.forecast = 1u + disksAfterThis;
    ++run.disks;
    updateTableAfterCopy();
  }
  return run;
}

// A priority drawn from the three, and the files in an order of their own.
void drawOrder(Series& series, std::mt19937& random) {
  const uint8_t priorities[] = {prioritySmall, priorityLarge, priorityStandard};
  series.priority = priorities[random() % 3];
  for (size_t n = series.fileClusters.size(); n > 1; --n) {
    size_t other = random() % n;
    std::swap(series.fileClusters[n - 1], series.fileClusters[other]);
    std::swap(series.fileEntries[n - 1], series.fileEntries[other]);
  }
}

// Up to 9 files on small disks with few root entries, long and short names. Most series are cut
// from disks whose clusters and entries the files fill: on each disk one to three files of few
// clusters and long names, and one of many clusters (half the disk, or what the others leave)
// with the entries they leave; the others are files of many clusters and short names, of few
// and long names, and some between.
Series randomSeries(std::mt19937& random) {
  auto below = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
  Series series;
  series.clusters = static_cast<uint16_t>(6 + below(12));
  auto add = [&series](uint32_t clusters, uint32_t entries) {
    series.fileClusters.push_back(static_cast<uint16_t>(clusters));
    series.fileEntries.push_back(static_cast<uint16_t>(entries));
  };
  const uint32_t kind = below(6);
  if (kind != 0) {
    series.entries = static_cast<uint16_t>(4 + below(5));
    for (uint32_t disk = 0, disks = 2 + below(2); disk < disks; ++disk) {
      uint32_t small = 1 + below(std::min(3u, (series.entries - 1u) / 2u));
      if (series.fileClusters.size() + small + 1 > 9) break;
      uint32_t large = kind == 1 ? series.clusters : (series.clusters - below(2)) / 2u;
      uint32_t clustersLeft = series.clusters - below(2), entriesLeft = series.entries;
      for (uint32_t file = small; file > 0; --file) {  // long names, two entries or more
        uint32_t entries = std::max(2u, std::min(entriesLeft - 1 - 2 * (file - 1), 2 + below(3)));
        uint32_t clusters = 1 + below(std::max(1u, clustersLeft / 4));
        add(clusters, entries);
        clustersLeft -= clusters;
        entriesLeft -= entries;
      }
      add(std::min(large, clustersLeft), entriesLeft);
    }
  } else {
    series.entries = static_cast<uint16_t>(3 + below(6));
    for (uint32_t file = 0, files = 2 + below(8); file < files; ++file) {
      uint32_t size = below(5);
      if (size < 2) {  // large, a short name
        add(series.clusters / 3u + below(series.clusters - series.clusters / 3u + 1u),
            1 + below(2));
      } else if (size < 4) {  // small, a long name
        add(1 + below(std::max(1, series.clusters / 5)), 2 + below(series.entries - 1u));
      } else {
        add(1 + below(series.clusters), 1 + below(series.entries));
      }
    }
  }
  drawOrder(series, random);
  return series;
}

class SeriesPlanTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPackingState(); }
  FillArrays arrays;
};

// 1000 series from a fixed seed, each disk planned by the planner and the table updated as a run
// does, to the end: as a series and as disks that are none (the literal plans). Few files: the
// series takes the fewest disks, and disk 1 and the forecast of the files left say so.
TEST_F(SeriesPlanTest, SeriesNeedTheFewestDisksAndNeverMoreThanTheLiteralPlans) {
  std::mt19937 random(1991);
  constexpr int rounds = 1000;
  int literalWorse = 0;
  for (int round = 0; round < rounds; ++round) {
    const Series series = randomSeries(random);
    const std::string label = describe(series);
    const uint32_t optimum = fewestDisks(series);
    const SeriesRun literal = runSeries(series, false, label);
    const SeriesRun planned = runSeries(series, true, label);
    ASSERT_GE(literal.disks, optimum) << label;
    ASSERT_EQ(planned.disks, optimum) << label;
    ASSERT_EQ(planned.forecast, optimum) << label;
    // No plan needs fewer disks than literal plans that need the fewest: they stand.
    if (literal.disks == optimum) {
      ASSERT_EQ(planned.plans, literal.plans) << label;
    }
    loadSeries(series);
    ASSERT_EQ(forecastDisks(series.clusters, series.entries), optimum) << label;
    literalWorse += literal.disks > optimum;
  }
  std::printf("literal plans need more disks than the fewest: %.1f%%\n",
              100.0 * literalWorse / rounds);
  EXPECT_GE(literalWorse * 10, rounds * 3);
}

// Series like a user's small folder on 360 KB or 720 KB disks (354 or 713 clusters of 1 KB, 112
// root entries): `count` files cut from 3 or 4 disks that they fill to within 1% of their
// clusters, so no fewer disks take them. Each disk holds up to four small files of 5 to 30
// clusters and two or three large ones, which share the rest, a fifth to two thirds of it each.
// The small files have long names (150 to 253 characters: 13 to 21 entries, fewer where the
// root holds no more), the large ones half of them long names, the others 8.3 names (one entry).
struct CutSeries {
  Series series;
  uint32_t disks = 0;  // the disks it was cut from: the fewest
};

CutSeries cutSeries(std::mt19937& random, size_t count) {
  auto below = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
  auto longName = [&below] { return 1 + (150 + below(104) + 12) / 13; };
  CutSeries cut;
  Series& series = cut.series;
  series.clusters = below(2) == 0 ? 354 : 713;
  series.entries = 112;
  cut.disks = 3 + below(2);
  std::vector<uint32_t> large(cut.disks), small(cut.disks, 0);
  size_t files = 0;
  for (uint32_t& disk : large) files += disk = 2 + below(2);
  for (uint32_t disk = 0; files > count; disk = (disk + 1) % cut.disks) {
    if (large[disk] == 3) --large[disk], --files;
  }
  while (files < count) {
    uint32_t& disk = small[below(cut.disks)];
    if (disk < 4) ++disk, ++files;
  }
  for (uint32_t disk = 0; disk < cut.disks; ++disk) {
    uint32_t entriesLeft = series.entries;
    uint32_t clustersLeft = series.clusters - below(series.clusters / 100 + 1);
    for (uint32_t file = 0; file < small[disk]; ++file) {
      const uint32_t entries = std::min(longName(), entriesLeft - (small[disk] - file - 1) -
                                                        large[disk]);
      const uint32_t clusters = 5 + below(26);
      series.fileClusters.push_back(static_cast<uint16_t>(clusters));
      series.fileEntries.push_back(static_cast<uint16_t>(entries));
      entriesLeft -= entries;
      clustersLeft -= clusters;
    }
    std::vector<uint32_t> weights;
    uint32_t weightSum = 0;
    for (uint32_t file = 0; file < large[disk]; ++file) {
      weights.push_back(60 + below(81));
      weightSum += weights.back();
    }
    const uint32_t shared = clustersLeft;
    for (uint32_t file = 0; file < large[disk]; ++file) {
      const uint32_t clusters =
          file + 1 == large[disk] ? clustersLeft : shared * weights[file] / weightSum;
      const uint32_t name = longName();
      const uint32_t entries =
          below(2) == 0 && name + (large[disk] - file - 1) <= entriesLeft ? name : 1;
      series.fileClusters.push_back(static_cast<uint16_t>(clusters));
      series.fileEntries.push_back(static_cast<uint16_t>(entries));
      entriesLeft -= entries;
      clustersLeft -= clusters;
    }
  }
  drawOrder(series, random);
  return cut;
}

// Up to 14 files the series takes the disks it was cut from, and disk 1 and the forecast of the
// files left name exactly that many; from 15 files on the plan is no longer exact: how often it
// still takes the fewest disks, and how often disk 1 forecasts them.
TEST_F(SeriesPlanTest, SmallSeriesOfLongNamesAndFullDisksTakeTheFewestDisks) {
  std::mt19937 random(1987);
  for (size_t count = 11; count <= 18; ++count) {
    const int rounds = count <= 14 ? 40 : 25;
    int fewest = 0, forecast = 0;
    for (int round = 0; round < rounds; ++round) {
      const CutSeries cut = cutSeries(random, count);
      const std::string label = describe(cut.series);
      uint32_t clusters = 0;
      for (uint16_t file : cut.series.fileClusters) clusters += file;
      ASSERT_GT(clusters, (cut.disks - 1) * cut.series.clusters) << "no fewer disks: " << label;
      const SeriesRun planned = runSeries(cut.series, true, label);
      ASSERT_GE(planned.disks, cut.disks) << label;
      if (count <= 14) {
        ASSERT_EQ(planned.disks, cut.disks) << label;
        ASSERT_EQ(planned.forecast, cut.disks) << label;
        loadSeries(cut.series);
        ASSERT_EQ(forecastDisks(cut.series.clusters, cut.series.entries), cut.disks) << label;
      }
      fewest += planned.disks == cut.disks;
      forecast += planned.forecast == cut.disks;
    }
    if (count > 14) {
      std::printf("%zu files: series plans need the fewest disks %.0f%%, disk 1 forecasts them "
                  "%.0f%%\n",
                  count, 100.0 * fewest / rounds, 100.0 * forecast / rounds);
    }
  }
}

// Disks of 10 clusters and 4 entries, priority Large: the literal plan of disk 1 (F1 and F3, 10
// clusters) leaves two files of 5 entries together, three disks. Two disks take them with F1 and
// F4 (8 clusters) or F2 and F3 (7) on disk 1: the fuller. Then a table whose two plans of two
// disks fill disk 1 alike (9 clusters): F2 and F3 come first in the priority order, their last
// file earlier than F4.
TEST_F(SeriesPlanTest, AmongPlansOfTheFewestDisksTheFullerDiskThenThePriorityOrderDecide) {
  struct Case {
    const char* what;
    std::vector<uint16_t> clusters, entries;
    std::vector<std::vector<int>> plans;
  };
  const Case cases[] = {
      {"the fuller disk", {7, 4, 3, 1}, {2, 3, 1, 2}, {{1, 4}, {2, 3}}},
      {"the priority order", {6, 5, 4, 3}, {1, 2, 1, 3}, {{2, 3}, {1, 4}}},
  };
  for (const Case& c : cases) {
    Series series;
    series.clusters = 10;
    series.entries = 4;
    series.fileClusters = c.clusters;
    series.fileEntries = c.entries;
    const SeriesRun literal = runSeries(series, false, c.what);
    EXPECT_EQ(literal.disks, 3u) << c.what;
    EXPECT_EQ(literal.plans.front(), (std::vector<int>{1, 3})) << c.what;
    const SeriesRun planned = runSeries(series, true, c.what);
    EXPECT_EQ(planned.plans, c.plans) << c.what;
    EXPECT_EQ(planned.forecast, 2u) << c.what;
  }
}

// Disk 1 of 10 clusters with its 6 free root entries in two runs of 3, the disks after it of one
// run of 6, files of 2 entries each: no three of them find their places on disk 1, whose fullest
// plan for two disks would be F2, F3 and F4 (10 clusters). It takes F1 and F3 (9), and one disk
// takes the rest.
TEST_F(SeriesPlanTest, TheFirstDiskTakesOnlyFilesThatFindTheirPlacesInItsRuns) {
  Series series;
  series.clusters = 10;
  series.entries = 6;
  series.firstRuns = {3, 3};
  series.fileClusters = {6, 5, 3, 2, 1};
  series.fileEntries.assign(5, 2);
  const SeriesRun planned = runSeries(series, true, "runs");
  EXPECT_EQ(planned.plans, (std::vector<std::vector<int>>{{1, 3}, {2, 4, 5}}));
  EXPECT_EQ(planned.forecast, 2u);
}

// Disks of 8 clusters, files of one entry: the first-fit orders pack what the literal plan of the
// first disk leaves onto three disks, and a plan of their own onto two after it; the literal
// planner packs that rest onto two as well. Its count decides: the literal plans stand, and the
// forecast is theirs.
TEST_F(SeriesPlanTest, TheLiteralPlannersOwnCountOfTheDisksToComeKeepsTheLiteralPlan) {
  Series series;
  series.clusters = 8;
  series.entries = 9;
  series.fileClusters = {4, 4, 3, 2, 4, 2, 2, 3};
  series.fileEntries.assign(8, 1);
  series.priority = priorityLarge;
  const SeriesRun literal = runSeries(series, false, "literal");
  const SeriesRun planned = runSeries(series, true, "series");
  EXPECT_EQ(literal.disks, 3u);
  EXPECT_EQ(planned.plans, literal.plans);
  EXPECT_EQ(planned.forecast, 3u);
}

// The forecast of what the filter would still choose, on blank disks of 10 clusters and 4 root
// entries: files no such disk takes (too large, empty) and files the filter does not choose are
// not counted.
TEST_F(SeriesPlanTest, TheForecastCountsTheDisksOfTheFilesTheFilterWouldChoose) {
  struct Case {
    const char* what;
    std::vector<uint16_t> clusters;
    std::vector<uint8_t> entries;
    std::vector<bool> candidate;
    uint16_t disks;
  };
  const Case cases[] = {
      {"nothing chosen", {3, 4}, {1, 1}, {false, false}, 0},
      {"one file", {3}, {1}, {true}, 1},
      {"clusters decide", {6, 5, 4, 3}, {1, 1, 1, 1}, {true, true, true, false}, 2},
      {"entries decide", {1, 1, 1, 1}, {3, 1, 2, 2}, {}, 2},
      {"a file no disk takes", {11, 0, 2}, {1, 1, 1}, {}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    setFiles(c.clusters, c.candidate);
    for (size_t n = 0; n < c.entries.size(); ++n) fileTable[n + 1].rootEntries = c.entries[n];
    EXPECT_EQ(forecastDisks(10, 4), c.disks) << c.what;
  }
}

// A disk keeps its root's end mark (its last never-used entry) unless the series needs that
// entry for its fewest disks, and then only the disks that need it take it: single-entry files
// of one cluster on disks of 224 entries, the check having kept the end mark back (223 free).
TEST_F(SeriesPlanTest, DisksKeepTheirEndMarksUnlessTheSeriesNeedsTheirEntries) {
  struct Case {
    const char* what;
    uint16_t files;
    uint32_t disks;
    int takingTheEndMark;  // disks whose plan takes all 224 entries
  };
  const Case cases[] = {
      {"9 disks of 223 files", 9 * 223, 9, 0},
      {"9 x 224 - 3 files", 9 * 224 - 3, 9, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    options.priority = priorityStandard;
    options.deleteSource = 1;
    setFiles(std::vector<uint16_t>(c.files, 1));
    uint32_t disks = 0;
    int taking = 0;
    uint32_t forecast = 0;
    while (fileCount > 0 && disks <= c.disks) {
      for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags &= ~flagPlaced;
      orderByPriority();
      freeClusters = blankDiskClusters = 2847;
      freeRootRuns = {223};
      freeRootEntries = blankDiskRootEntries = 223;
      endMarkKept = true;
      seriesDiskNumber = static_cast<uint16_t>(disks + 1);
      computeFill(PlanProgress{});
      readBackPlan();
      EXPECT_LE(placedCount, 224);
      taking += placedCount == 224;
      if (disks++ == 0) forecast = 1u + disksAfterThis;
      updateTableAfterCopy();
    }
    EXPECT_EQ(disks, c.disks);
    EXPECT_EQ(forecast, c.disks) << "the first disk's forecast";
    EXPECT_EQ(taking, c.takingTheEndMark);
  }
}

}  // namespace
