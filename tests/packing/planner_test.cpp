// The maximal-fill planner: example tables, the progress lines, agreement with the plain
// upward walk (literal_planner), and the optimum on random tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "catalogue/file_table.h"
#include "settings/run_state.h"
#include "settings/options.h"
#include "literal_planner.h"
#include "packing/fill_tables.h"
#include "copyrun/plan_step.h"
#include "packing/planner.h"
#include "plan_fixture.h"
#include "screen/screen.h"
#include "support/screen_text.h"

namespace {

std::string describe(const std::vector<uint16_t>& clusters, const std::vector<bool>& candidate,
                     uint16_t capacity) {
  std::ostringstream text;
  text << "capacity " << capacity << ", clusters";
  for (size_t n = 0; n < clusters.size(); ++n) {
    text << ' ' << clusters[n] << (candidate.empty() || candidate[n] ? "" : "(not a candidate)");
  }
  return text.str();
}

// The number of the file named on the progress line, 0 when the line names none.
uint16_t fileOnProgressLine() {
  std::string line = rowText(20, 19, 12);
  if (line[0] != 'F') return 0;
  return static_cast<uint16_t>(std::stoi(line.substr(1)));
}

class PlannerTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPackingState(); }
  FillArrays arrays;
};

TEST_F(PlannerTest, ExampleTablesGiveTheirPlans) {
  struct Case {
    std::vector<uint16_t> clusters;
    std::vector<bool> candidate;
    uint16_t capacity;
    std::vector<uint16_t> plan;
    uint16_t lastShown;  // the last file that planning showed and considered
  };
  const Case cases[] = {
      {{3, 4, 2, 5}, {}, 9, {1, 2, 3}, 3},  // exactly full with the third file
      {{5, 4, 3, 2}, {}, 9, {1, 2}, 2},
      {{2, 3, 4, 5}, {}, 9, {1, 2, 3}, 3},
      {{3, 3, 3}, {}, 7, {1, 2}, 3},  // no file used twice
      {{4, 4, 4, 1}, {}, 9, {1, 2, 4}, 4},
      {{6, 5, 4}, {}, 10, {1, 3}, 3},
      {{5, 5, 2, 3}, {}, 10, {1, 2}, 2},
      {{20, 3}, {true, false}, 10, {}, 1},  // the only candidate is too large
      {{2, 9, 3, 9}, {true, false, true, false}, 10, {1, 3}, 3},  // non-candidates not shown
      {{0, 4}, {}, 5, {2}, 2},  // a file of 0 clusters is never placed
  };
  for (const Case& c : cases) {
    resetPackingState();
    clusterBytes = 1024;
    setFiles(c.clusters, c.candidate);
    freeClusters = c.capacity;
    computeFill(planProgressLines);
    uint16_t lastShown = fileOnProgressLine();
    int32_t planBytes = readBackPlan();

    std::string label = describe(c.clusters, c.candidate, c.capacity);
    EXPECT_EQ(placedFiles(), c.plan) << label;
    EXPECT_EQ(placedCount, c.plan.size()) << label;
    int32_t expectedBytes = 0;
    for (uint16_t file : c.plan) expectedBytes += fileTable[file].clusters * 1024;
    EXPECT_EQ(planBytes, expectedBytes) << label;
    EXPECT_EQ(lastShown, c.lastShown) << label;
  }
}

TEST_F(PlannerTest, ProgressLinesNameEachCandidate) {
  setFiles({2, 3, 40});
  std::strcpy(fileTable[2].name, "LONGNAME");
  std::strcpy(fileTable[3].name, "NOEXT");
  fileTable[3].extension[0] = '\0';
  freeClusters = 30;
  std::string leftover(70, '#');
  putString(leftover.c_str(), 19, 5, 14);
  putString(leftover.c_str(), 20, 5, 14);
  computeFill(planProgressLines);
  // Row 19 is the 65 characters of its text; row 20 is blanked, then the label of the last
  // candidate erases the longer name before it, and the dot stands also without an extension.
  EXPECT_EQ(rowText(19, 5, 70), "Computing..." + std::string(53, ' ') + "#####");
  EXPECT_EQ(rowText(20, 5, 70), "Placing file: NOEXT." + std::string(50, ' '));
  EXPECT_EQ(cellAttr(19, 5), 0x1E);   // colorText on blue
  EXPECT_EQ(cellAttr(19, 69), 0x1E);
  EXPECT_EQ(cellAttr(20, 5), 0x1E);
  EXPECT_EQ(cellAttr(20, 19), 0x1F);  // the name, and its dot, in colorHighlight
  EXPECT_EQ(cellAttr(20, 24), 0x1F);
  EXPECT_EQ(cellAttr(20, 25), 0x1E);  // the label's own blanks up to column 31
  EXPECT_EQ(cellAttr(20, 31), 0x1E);
  EXPECT_EQ(cellAttr(20, 32), 0x10);  // the blanked rest of row 20, in foreground 0
  EXPECT_EQ(cellAttr(20, 74), 0x10);
}

TEST_F(PlannerTest, ATruncatedClusterCountIsNeverPlaced) {
  clusterBytes = 512;
  setFiles({3, 100});
  // 70000 clusters' worth of bytes whose count was cut to 16 bits (70000 - 65536 = 4464).
  fileTable[2].size = 70000 * 512;
  fileTable[2].clusters = static_cast<uint16_t>(70000);
  freeClusters = 6000;
  computeFill(planProgressLines);
  readBackPlan();
  EXPECT_EQ(placedFiles(), std::vector<uint16_t>{1});
  EXPECT_EQ(bestFill[6000], 3);
}

TEST_F(PlannerTest, ACapacityOfZeroEndsWithTheFirstCandidate) {
  setFiles({0, 1, 2}, {false, true, true});
  fileTable[1].clusters = 0;
  freeClusters = 0;
  computeFill(planProgressLines);
  EXPECT_EQ(fileOnProgressLine(), 2);  // exactly full at once: file 3 is never considered
  EXPECT_EQ(readBackPlan(), 0);
  EXPECT_EQ(placedCount, 0);
}

TEST_F(PlannerTest, TheLargestTableUsesAllWordsOfTheArraysAndNoMore) {
  // The arrays hold exactly 6001 words, so a word beyond them is caught by the sanitizer.
  std::mt19937 random(7);
  std::vector<uint16_t> clusters(2000);
  for (uint16_t& count : clusters) count = static_cast<uint16_t>(2 + 2 * (random() % 3));
  setFiles(clusters);
  freeClusters = 6000;
  computeFill(planProgressLines);
  EXPECT_EQ(bestFill[6000], 6000);
  EXPECT_NE(lastFile[6000], 0);
}

// The planner against the plain upward walk, array by array, on every capacity: random tables
// with repeated sizes, sizes around the capacity, non-candidates and empty files, and every
// table of up to four files of 0 to 6 clusters at capacities 0 to 12.
class PlannerAgreementTest : public PlannerTest {
 protected:
  struct Outcome {
    std::vector<uint16_t> best, last, rest, plan;
    uint16_t lastShown = 0;
  };

  // Runs one planner on the work arrays and keeps the words of capacities 0 to the capacity
  // and two words beyond, which must keep the marker they were given.
  Outcome run(bool literal) {
    size_t kept = std::min<size_t>(freeClusters + 3u, fillTableWords);
    for (std::vector<uint16_t>* words : {&arrays.best, &arrays.last, &arrays.rest}) {
      std::fill(words->begin(), words->begin() + static_cast<std::ptrdiff_t>(kept), 0xBEEF);
    }
    Outcome outcome;
    if (literal) {
      std::vector<uint16_t> shown = literalFill();
      outcome.lastShown = shown.empty() ? 0 : shown.back();
    } else {
      putString("            ", 20, 19, 15);
      computeFill(planProgressLines);
      outcome.lastShown = fileOnProgressLine();
    }
    for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags &= ~flagPlaced;
    readBackPlan();
    outcome.plan = placedFiles();
    auto keep = [kept](const std::vector<uint16_t>& words) {
      return std::vector<uint16_t>(words.begin(),
                                   words.begin() + static_cast<std::ptrdiff_t>(kept));
    };
    outcome.best = keep(arrays.best);
    outcome.last = keep(arrays.last);
    outcome.rest = keep(arrays.rest);
    return outcome;
  }

  void expectAgreement(const std::vector<uint16_t>& clusters, const std::vector<bool>& candidate,
                       uint16_t capacity) {
    setFiles(clusters, candidate);
    freeClusters = capacity;
    Outcome expected = run(true);
    Outcome actual = run(false);
    std::string label = describe(clusters, candidate, capacity);
    ASSERT_EQ(actual.best, expected.best) << label;
    ASSERT_EQ(actual.last, expected.last) << label;
    ASSERT_EQ(actual.rest, expected.rest) << label;
    ASSERT_EQ(actual.plan, expected.plan) << label;
    ASSERT_EQ(actual.lastShown, expected.lastShown) << label;
  }
};

TEST_F(PlannerAgreementTest, RandomTables) {
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; ++round) {
    uint16_t capacity = static_cast<uint16_t>(random() % (round < 2500 ? 80 : 600));
    size_t count = 1 + random() % (round < 2500 ? 14 : 60);
    uint32_t largest = 3;
    switch (random() % 4) {
      case 0: largest = 3; break;
      case 1: largest = capacity / 8 + 1; break;
      case 2: largest = capacity / 2 + 1; break;
      default: largest = capacity + 3; break;
    }
    std::vector<uint16_t> clusters(count);
    std::vector<bool> candidate(count);
    for (size_t n = 0; n < count; ++n) {
      clusters[n] = static_cast<uint16_t>(random() % (largest + 1));
      candidate[n] = random() % 8 != 0;
    }
    expectAgreement(clusters, candidate, capacity);
    if (HasFatalFailure()) return;
  }
}

TEST_F(PlannerAgreementTest, EverySmallTable) {
  for (size_t count = 1; count <= 4; ++count) {
    std::vector<uint16_t> clusters(count, 0);
    for (;;) {
      for (uint16_t capacity = 0; capacity <= 12; ++capacity) {
        expectAgreement(clusters, {}, capacity);
        if (HasFatalFailure()) return;
      }
      size_t digit = 0;
      while (digit < count && ++clusters[digit] > 6) clusters[digit++] = 0;
      if (digit == count) break;
    }
  }
}

TEST_F(PlannerAgreementTest, LargeTablesWithLongChains) {
  // Many small files under a capacity they cannot fill exactly: every pass runs to the end and
  // the chains grow to hundreds of files.
  std::mt19937 random(99);
  for (int round = 0; round < 3; ++round) {
    std::vector<uint16_t> clusters(400);
    for (uint16_t& count : clusters) count = static_cast<uint16_t>(2 * (1 + random() % 4));
    expectAgreement(clusters, {}, 1999);
    if (HasFatalFailure()) return;
  }
}

// An independent optimum: the sums that some set of the candidates reaches.
// Only the files up to `considered` count (planning stops early when the disk is exactly full).
std::bitset<6001> reachableSums(const std::vector<uint16_t>& clusters,
                                const std::vector<bool>& candidate, size_t considered) {
  std::bitset<6001> reachable;
  reachable[0] = true;
  for (size_t n = 0; n < considered; ++n) {
    if (candidate[n]) reachable |= reachable << clusters[n];
  }
  return reachable;
}

TEST_F(PlannerTest, TheFillIsOptimalAndEveryChainIsASetOfCandidates) {
  std::mt19937 random(31);
  for (int round = 0; round < 200; ++round) {
    uint16_t capacity = static_cast<uint16_t>(1 + random() % (round % 2 == 0 ? 300 : 6000));
    size_t count = 1 + random() % 300;
    uint32_t largest = 1 + static_cast<uint32_t>(random() % (round % 3 == 0 ? 50u : capacity));
    std::vector<uint16_t> clusters(count);
    std::vector<bool> candidate(count);
    for (size_t n = 0; n < count; ++n) {
      clusters[n] = static_cast<uint16_t>(1 + random() % largest);
      candidate[n] = random() % 5 != 0;
    }
    setFiles(clusters, candidate);
    freeClusters = capacity;
    computeFill(planProgressLines);
    std::string label = describe(clusters, candidate, capacity);

    // At the capacity the fill is the best sum of all candidates; at every capacity it is the
    // best sum within it of the files considered before planning stopped.
    std::bitset<6001> all = reachableSums(clusters, candidate, count);
    uint16_t optimum = capacity;
    while (!all[optimum]) --optimum;
    ASSERT_EQ(bestFill[capacity], optimum) << label;
    std::bitset<6001> reachable = reachableSums(clusters, candidate, fileOnProgressLine());
    uint16_t best = 0;
    for (uint16_t j = 0; j <= capacity; ++j) {
      if (reachable[j]) best = j;
      ASSERT_EQ(bestFill[j], best) << label << " at capacity " << j;
    }
    // Every chain of a small capacity, and a sample of the capacities of a large one: distinct
    // candidates in descending file order adding up to the fill of that capacity.
    uint32_t step = capacity <= 300 ? 1u : 1u + static_cast<uint32_t>(random() % 200);
    for (uint32_t j = 0; j <= capacity; j += step) {
      uint32_t total = 0;
      uint16_t previous = 0xFFFF;
      for (uint16_t at = static_cast<uint16_t>(j); at != 0 && lastFile[at] != 0;) {
        uint16_t file = lastFile[at];
        ASSERT_LT(file, previous) << label << " at capacity " << j;
        ASSERT_TRUE(candidate[file - 1]) << label << " at capacity " << j;
        ASSERT_LT(restCapacity[at], at) << label << " at capacity " << j;
        total += clusters[file - 1];
        previous = file;
        at = restCapacity[at];
      }
      ASSERT_EQ(total, bestFill[j]) << label << " at capacity " << j;
    }
  }
}

}  // namespace
