// The plan of a disk whose files sit in folders: against every subset of small trees (two levels,
// short and long names, directories crossing a cluster boundary, folders the disk holds), the
// flat tree against computeFill, and larger trees against the best fill worked out another way.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/folder_costs.h"
#include "packing/free_entry_runs.h"
#include "packing/plan_with_folders.h"
#include "packing/planner.h"
#include "plan_fixture.h"
#include "settings/run_state.h"

namespace {

std::string describe(const FolderTree& tree) {
  std::ostringstream text;
  text << "free clusters " << tree.freeClusters << ", " << tree.entriesPerCluster
       << " entries a cluster, root runs";
  for (uint16_t run : tree.rootRuns) text << ' ' << run;
  text << "; folders (parent/own entries/free when on the disk)";
  for (const PlanFolder& folder : tree.folders) {
    text << ' ' << (folder.parent == inRoot ? std::string("root") : std::to_string(folder.parent))
         << '/' << folder.ownEntries;
    if (folder.onDisk) text << "/on disk " << folder.freeEntries;
  }
  text << "; files (clusters/entries/folder)";
  for (const FolderFile& file : tree.files) {
    text << ' ' << file.file.clusters << '/' << file.file.entries << '/'
         << (file.folder == inRoot ? std::string("root") : std::to_string(file.folder));
  }
  return text.str();
}

// What a set of files (bit n for file n) costs, worked out from the tree as the disk would hold
// it: every folder the files need, each directory's entries, its clusters; and whether the root's
// entries find their runs as the copy takes them (table order, a new top folder before its first
// file).
struct Fill {
  uint32_t files = 0;
  uint32_t cost = 0;
  uint32_t rootEntries = 0;
  bool placesInRoot = true;
};

Fill fillOf(const FolderTree& tree, uint32_t set) {
  Fill fill;
  std::vector<bool> needed(tree.folders.size(), false);
  std::vector<uint32_t> entries(tree.folders.size(), 0);
  std::vector<uint16_t> runs = tree.rootRuns;
  auto takeRoot = [&](uint16_t wanted) {
    fill.rootEntries += wanted;
    for (uint16_t& run : runs) {
      if (run < wanted) continue;
      run = static_cast<uint16_t>(run - wanted);
      return;
    }
    fill.placesInRoot = false;
  };
  for (size_t n = 0; n < tree.files.size(); ++n) {
    if (!(set >> n & 1)) continue;
    const FolderFile& file = tree.files[n];
    fill.files += file.file.clusters;
    if (file.folder == inRoot) {
      takeRoot(file.file.entries);
      continue;
    }
    entries[file.folder] += file.file.entries;
    std::vector<uint16_t> path;  // the folders from the file's up to its top folder
    for (uint16_t at = file.folder; at != inRoot; at = tree.folders[at].parent) path.push_back(at);
    if (!needed[path.back()] && !tree.folders[path.back()].onDisk) {
      takeRoot(tree.folders[path.back()].ownEntries);
    }
    for (uint16_t at : path) {
      if (needed[at]) continue;
      needed[at] = true;
      const PlanFolder& folder = tree.folders[at];
      if (!folder.onDisk && folder.parent != inRoot) entries[folder.parent] += folder.ownEntries;
    }
  }
  fill.cost = fill.files;
  const uint32_t perCluster = tree.entriesPerCluster;
  for (size_t at = 0; at < tree.folders.size(); ++at) {
    if (!needed[at]) continue;
    const PlanFolder& folder = tree.folders[at];
    uint32_t clusters = 0;
    if (!folder.onDisk) {
      while (clusters * perCluster < 2 + entries[at]) ++clusters;
    } else {
      while (folder.freeEntries + clusters * perCluster < entries[at]) ++clusters;
    }
    fill.cost += clusters;
  }
  return fill;
}

bool fits(const FolderTree& tree, const Fill& fill) {
  return fill.cost <= tree.freeClusters && fill.placesInRoot;
}

uint32_t setOf(const FolderPlan& plan) {
  uint32_t set = 0;
  for (size_t place : plan) set |= uint32_t{1} << place;
  return set;
}

// The plan by its definition: the largest total of files' clusters among the sets that fit
// (their root entries within `rootEntries` when given); of those, the smallest set when bit n
// stands for file n (the last file earliest, and so on).
uint32_t bestSet(const FolderTree& tree, uint32_t rootEntries = UINT32_MAX) {
  uint32_t best = 0, bestFiles = 0;
  for (uint32_t set = 0; set < (uint32_t{1} << tree.files.size()); ++set) {
    const Fill fill = fillOf(tree, set);
    if (fits(tree, fill) && fill.rootEntries <= rootEntries && fill.files > bestFiles) {
      best = set;
      bestFiles = fill.files;
    }
  }
  return best;
}

// A tree of up to `most` files in up to `folders` folders, `levels` deep.
FolderTree randomTree(std::mt19937& random, int most, int folders, int levels) {
  auto uniform = [&random](int low, int high) {
    return static_cast<uint16_t>(low + static_cast<int>(random() % (high - low + 1)));
  };
  FolderTree tree;
  const uint16_t perCluster[] = {2, 4, 8, 16};
  tree.entriesPerCluster = perCluster[uniform(0, 3)];
  std::vector<int> depth;
  const int made = uniform(1, folders);
  for (int n = 0; n < made; ++n) {
    PlanFolder folder;
    depth.push_back(1);
    if (n > 0 && uniform(0, 1) == 0) {
      const uint16_t parent = uniform(0, n - 1);
      if (depth[parent] < levels) {
        folder.parent = parent;
        depth.back() = depth[parent] + 1;
      }
    }
    folder.ownEntries = uniform(1, 3);
    // A folder on the disk only under one on the disk.
    const bool parentOnDisk = folder.parent == inRoot || tree.folders[folder.parent].onDisk;
    folder.onDisk = parentOnDisk && uniform(0, 2) == 0;
    if (folder.onDisk) folder.freeEntries = uniform(0, 2 * tree.entriesPerCluster);
    tree.folders.push_back(folder);
  }
  const int files = uniform(1, most);
  uint32_t clusters = 0;
  for (int n = 0; n < files; ++n) {
    FolderFile file{{static_cast<uint16_t>(n + 1), uniform(1, 9), uniform(1, 4)}, inRoot};
    if (uniform(0, 3) != 0) file.folder = uniform(0, made - 1);
    clusters += file.file.clusters;
    tree.files.push_back(file);
  }
  tree.freeClusters = uniform(1, static_cast<int>(clusters) + 4);
  tree.rootRuns = {uniform(1, 10)};
  if (uniform(0, 5) == 0) tree.rootRuns.push_back(uniform(1, 6));
  return tree;
}

// The plan of `tree` against every subset: the first of the best in the priority order, also
// with one weighing and its record a plan of the best total, and a plan that fits with records
// too small.
void expectBestPlan(const FolderTree& tree) {
  SCOPED_TRACE(describe(tree));
  const FolderPlan plan = planWithFolders(tree);
  EXPECT_EQ(folderPlanCost(tree, plan), fillOf(tree, setOf(plan)).cost);
  ASSERT_TRUE(fits(tree, fillOf(tree, setOf(plan))));
  // Records too small: sub-folders' entries reserved, then the last candidates left out.
  for (size_t bytes : {64, 256, 1024}) {
    ASSERT_TRUE(fits(tree, fillOf(tree, setOf(planWithFolders(tree, 0, bytes))))) << bytes;
  }
  // More than a cluster of free entries counts as one cluster of them: the plan is no worse
  // than the best plan of that tree.
  FolderTree clamped = tree;
  bool clamps = false;
  for (PlanFolder& folder : clamped.folders) {
    clamps = clamps || folder.freeEntries > tree.entriesPerCluster;
    folder.freeEntries = std::min(folder.freeEntries, tree.entriesPerCluster);
  }
  uint32_t best = bestSet(clamps ? clamped : tree);
  if (tree.rootRuns.size() > 1) {
    // Several runs: at least the best of the entries any copies are sure to find.
    uint16_t most = 1;
    for (const PlanFolder& folder : tree.folders) most = std::max(most, folder.ownEntries);
    for (const FolderFile& file : tree.files) {
      if (file.folder == inRoot) most = std::max(most, file.file.entries);
    }
    best = bestSet(clamps ? clamped : tree, rootEntryBudget(tree.rootRuns, most));
  }
  const uint32_t bestFiles = fillOf(tree, best).files;
  if (clamps || tree.rootRuns.size() > 1) {
    ASSERT_GE(fillOf(tree, setOf(plan)).files, bestFiles);
    return;
  }
  ASSERT_EQ(setOf(plan), best);
  const FolderPlan followed = planWithFolders(tree, 0);
  ASSERT_TRUE(fits(tree, fillOf(tree, setOf(followed))));
  ASSERT_EQ(fillOf(tree, setOf(followed)).files, bestFiles);
}

TEST(FolderPlanTest, CostsMatchTheDisksDirectories) {
  // A new folder of 3 files in a root folder on the disk: its own 3 entries (a long name) go
  // into the folder on the disk, whose 1 free entry takes one of them; its directory holds
  // . and .. and 2 + 3 + 1 entries: 8 entries, two clusters of 4.
  FolderTree tree;
  tree.entriesPerCluster = 4;
  tree.folders = {{inRoot, 2, true, 1}, {0, 3, false, 0}};
  tree.files = {{{1, 5, 2}, 1}, {{2, 4, 3}, 1}, {{3, 1, 1}, 1}, {{4, 2, 1}, inRoot}};
  tree.freeClusters = 100;
  tree.rootRuns = {1};
  EXPECT_EQ(directoryGrowth(tree, {0, 1, 2}), 1u + 2u);
  EXPECT_EQ(folderPlanCost(tree, {0, 1, 2, 3}), 12u + 3u);
  EXPECT_EQ(rootEntriesInCopyOrder(tree, {0, 3}), std::vector<uint16_t>{1});  // no folder made
  tree.folders[0].onDisk = false;
  EXPECT_EQ(rootEntriesInCopyOrder(tree, {0, 3}), (std::vector<uint16_t>{2, 1}));
  EXPECT_FALSE(fitsFolderDisk(tree, {0, 3}));  // 2 root entries for the new top folder
  EXPECT_TRUE(fitsFolderDisk(tree, {3}));
  tree.folders[0].onDisk = true;
  tree.freeClusters = 14;
  EXPECT_FALSE(fitsFolderDisk(tree, {0, 1, 2, 3}));
  EXPECT_TRUE(fitsFolderDisk(tree, {0, 1, 2}));
}

// Up to 10 files in up to 3 folders, two levels.
TEST(FolderPlanTest, EverySubsetOfSmallTrees) {
  std::mt19937 random(3030);
  for (int round = 0; round < 2000; ++round) expectBestPlan(randomTree(random, 10, 3, 2));
}

// Up to 14 files in up to 6 folders, four levels.
TEST(FolderPlanTest, EverySubsetOfDeeperTrees) {
  std::mt19937 random(4040);
  for (int round = 0; round < 200; ++round) expectBestPlan(randomTree(random, 14, 6, 4));
}

// The flat tree: the plan computeFill makes.
TEST(FolderPlanTest, FlatTreeIsTodaysPlan) {
  FillArrays arrays;
  std::mt19937 random(1991);
  struct Case {
    std::vector<uint16_t> clusters;
    uint16_t capacity;
  };
  std::vector<Case> cases = {{{3, 4, 2, 5}, 9}, {{5, 4, 3, 2}, 9}, {{2, 3, 4, 5}, 9},
                             {{3, 3, 3}, 7},    {{4, 4, 4, 1}, 9}, {{6, 5, 4}, 10},
                             {{5, 5, 2, 3}, 10}, {{12, 3}, 10}};
  for (int round = 0; round < 300; ++round) {
    Case random_case{{}, static_cast<uint16_t>(1 + random() % 60)};
    const size_t files = 1 + random() % 14;
    for (size_t n = 0; n < files; ++n) {
      random_case.clusters.push_back(static_cast<uint16_t>(1 + random() % 20));
    }
    cases.push_back(random_case);
  }
  for (const Case& flat : cases) {
    resetPackingState();
    setFiles(flat.clusters);
    freeClusters = flat.capacity;
    const bool limited = random() % 2 == 0;
    freeRootEntries = limited ? static_cast<uint16_t>(1 + random() % 12) : uint16_t{224};
    freeRootRuns = {freeRootEntries};
    if (limited && random() % 2 == 0) freeRootRuns = {3, static_cast<uint16_t>(freeRootEntries)};
    freeRootEntries = runEntries(freeRootRuns);
    FolderTree tree;
    tree.freeClusters = flat.capacity;
    tree.rootRuns = freeRootRuns;
    for (uint16_t file = 1; file <= fileCount; ++file) {
      fileTable[file].rootEntries = static_cast<uint8_t>(1 + random() % 4);
      tree.files.push_back({{file, flat.clusters[file - 1u], rootEntriesOf(file)}, inRoot});
    }
    SCOPED_TRACE(describe(tree));
    computeFill(PlanProgress{});
    readBackPlan();
    FolderPlan expected;
    for (uint16_t file : placedFiles()) expected.push_back(file - 1u);
    EXPECT_EQ(planWithFolders(tree), expected);
  }
}

// Larger trees whose folders each take one cluster when used (their files' entries with . and
// .. fit one): the best fill is the largest s with s + the fewest folders to reach it within the
// free clusters, the fewest folders of each sum worked out folder by folder from their subset
// sums.
TEST(FolderPlanTest, LargerTreesOfOneClusterFolders) {
  std::mt19937 random(77);
  for (int round = 0; round < 6; ++round) {
    FolderTree tree;
    tree.entriesPerCluster = 16;
    tree.rootRuns = {224};
    const int folders = 20 + static_cast<int>(random() % 30);
    for (int n = 0; n < folders; ++n) tree.folders.push_back({inRoot, 2, false, 0});
    uint32_t total = 0;
    for (int folder = 0; folder < folders; ++folder) {
      for (int n = 0; n < 5; ++n) {  // at most 5 x 2 entries + 2
        const auto clusters = static_cast<uint16_t>(1 + random() % 40);
        tree.files.push_back({{static_cast<uint16_t>(tree.files.size() + 1), clusters, 2},
                              static_cast<uint16_t>(folder)});
        total += clusters;
      }
    }
    tree.freeClusters = static_cast<uint16_t>(total / 3 + random() % 50);
    SCOPED_TRACE(describe(tree));

    constexpr uint32_t none = 0xFFFF;
    const size_t most = tree.freeClusters;
    std::vector<uint32_t> fewest(most + 1, none);  // folders used, for each sum
    fewest[0] = 0;
    for (int folder = 0; folder < folders; ++folder) {
      std::bitset<256> reached;  // the folder's subset sums (5 files of at most 40)
      reached[0] = true;
      for (const FolderFile& file : tree.files) {
        if (file.folder == folder) reached |= reached << file.file.clusters;
      }
      std::vector<size_t> sums;
      for (size_t sum = 1; sum < reached.size(); ++sum) {
        if (reached[sum]) sums.push_back(sum);
      }
      std::vector<uint32_t> next = fewest;
      for (size_t from = 0; from <= most; ++from) {
        if (fewest[from] == none) continue;
        for (size_t sum : sums) {
          if (from + sum > most) break;
          next[from + sum] = std::min(next[from + sum], fewest[from] + 1);
        }
      }
      fewest = next;
    }
    uint32_t best = 0;
    for (uint32_t sum = 0; sum <= tree.freeClusters; ++sum) {
      if (fewest[sum] != none && sum + fewest[sum] <= tree.freeClusters) best = sum;
    }
    const FolderPlan plan = planWithFolders(tree);
    ASSERT_TRUE(fitsFolderDisk(tree, plan));
    uint32_t clusters = 0;
    for (size_t place : plan) clusters += tree.files[place].file.clusters;
    EXPECT_EQ(clusters, best);
    // A record too small for every candidate: a plan that fits all the same.
    EXPECT_TRUE(fitsFolderDisk(tree, planWithFolders(tree, 0, size_t{16} << 10)));
  }
}

// A collection's size: 4950 long-named files in 150 folders two deep whose top folders' entries
// outgrow the root, the table ordered largest first (the Large priority), so that the first
// candidates lie in every folder. The plan fills the disk to within a cluster, its directories
// counted, rather than spreading over many folders (with a record of 8 MB it left 25 clusters).
TEST(FolderPlanTest, ACollectionOfFiveThousandFilesFillsTheDisk) {
  std::mt19937 random(5000);
  FolderTree tree;
  tree.entriesPerCluster = 16;
  tree.rootRuns = {224};
  tree.freeClusters = 2847;
  std::vector<FolderFile> files;
  for (uint16_t top = 0; top < 150; ++top) {
    tree.folders.push_back({inRoot, 3, false, 0});
    tree.folders.push_back({static_cast<uint16_t>(tree.folders.size() - 1), 1, false, 0});
    for (int n = 0; n < 33; ++n) {
      files.push_back({{0, static_cast<uint16_t>(1 + random() % 40), 4},
                       static_cast<uint16_t>(tree.folders.size() - 1)});
    }
  }
  std::stable_sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) {
    return a.file.clusters > b.file.clusters;
  });
  for (size_t place = 0; place < files.size(); ++place) {
    files[place].file.file = static_cast<uint16_t>(place + 1);
  }
  tree.files = files;
  const FolderPlan plan = planWithFolders(tree);
  ASSERT_TRUE(fitsFolderDisk(tree, plan));
  EXPECT_GE(folderPlanCost(tree, plan), tree.freeClusters - 1u);
}

}  // namespace
