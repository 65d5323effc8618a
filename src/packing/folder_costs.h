#pragma once
// A disk's plan when its files sit in folders: the folders the plan may put files into, the
// candidates with the folder of each, and what a plan costs there. A plan takes the clusters of
// its files and, in every folder it puts on the disk or adds to, the growth of that folder's
// directory: a new folder's directory holds its `.` and `..`, and each directory holds the
// entries of the files placed in it and of the new folders made in it. The root does not grow:
// its entries hold the root's files and the new top folders, in the runs of free root entries.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packing/plan_candidates.h"

constexpr uint16_t inRoot = 0xFFFF;  // the folder of a root file, the parent of a top folder

struct PlanFolder {
  uint16_t parent = inRoot;   // an earlier folder of the list, or inRoot
  uint16_t ownEntries = 1;    // the entries it takes in its parent when made (short + long name)
  bool onDisk = false;        // the disk holds it already (and so its parent)
  uint16_t freeEntries = 0;   // onDisk: the free entries its directory has before it needs
                              // another cluster (new files go behind its last entry)
};

struct FolderFile {
  PlanFile file;     // entries: those its copy takes in its folder
  uint16_t folder;   // its place in FolderTree::folders, or inRoot
};

struct FolderTree {
  std::vector<PlanFolder> folders;  // a parent before its sub-folders
  std::vector<FolderFile> files;    // the candidates in table order
  uint16_t freeClusters = 0;
  std::vector<uint16_t> rootRuns;   // the runs of free root entries (free_entry_runs.h)
  uint16_t entriesPerCluster = 16;  // clusterBytes / 32
};

// The places in `tree.files` of a plan, in table order.
using FolderPlan = std::vector<size_t>;

// The clusters the directories of the plan's folders grow by, the new folders on the way up to
// the root included.
uint32_t directoryGrowth(const FolderTree& tree, const FolderPlan& plan);
// The plan's files' clusters and the growth of its directories.
uint32_t folderPlanCost(const FolderTree& tree, const FolderPlan& plan);

// The root entries of the plan's copies in the order the copy makes them: the files in table
// order, a new top folder just before the first file beneath it.
std::vector<uint16_t> rootEntriesInCopyOrder(const FolderTree& tree, const FolderPlan& plan);

// True when the plan's cost is within the free clusters and its root entries find their places
// first-fit in the runs of free root entries.
bool fitsFolderDisk(const FolderTree& tree, const FolderPlan& plan);
