/*
 * Prices a plan for a disk with folders and tests whether it fits. One pass over the plan's files
 * marks the folders they need and adds up the entries each directory gains; those sums become
 * clusters, and the files' clusters go on top. The fit test then replays the root entries in copy
 * order against the free runs. A plan must be in table order, since that order decides which run
 * each copy gets.
 */
#include "packing/folder_costs.h"

#include "packing/free_entry_runs.h"

namespace {

// The folders the plan needs (those of its files and every folder above them), and the entries
// it adds to each directory.
struct FolderUse {
  std::vector<bool> needed;
  std::vector<uint32_t> added;
};

FolderUse folderUse(const FolderTree& tree, const FolderPlan& plan) {
  FolderUse use{std::vector<bool>(tree.folders.size(), false),
                std::vector<uint32_t>(tree.folders.size(), 0)};
  for (size_t place : plan) {
    const FolderFile& file = tree.files[place];
    if (file.folder == inRoot) continue;
    use.added[file.folder] += file.file.entries;
    // The climb stops at the first folder already marked, because everything above it was marked
    // then. So a new folder's own entries are added to its parent once, however many files lie
    // beneath it.
    for (uint16_t folder = file.folder; folder != inRoot && !use.needed[folder];
         folder = tree.folders[folder].parent) {
      use.needed[folder] = true;
      const PlanFolder& made = tree.folders[folder];
      if (!made.onDisk && made.parent != inRoot) use.added[made.parent] += made.ownEntries;
    }
  }
  return use;
}

}  // namespace

uint32_t directoryGrowth(const FolderTree& tree, const FolderPlan& plan) {
  const FolderUse use = folderUse(tree, plan);
  const uint32_t perCluster = tree.entriesPerCluster;
  uint32_t growth = 0;
  for (size_t folder = 0; folder < tree.folders.size(); ++folder) {
    if (!use.needed[folder]) continue;
    const PlanFolder& made = tree.folders[folder];
    if (!made.onDisk) {
      // Rounds up to whole clusters: at 16 entries a cluster, 14 added entries take one cluster
      // and 15 take two.
      growth += (2 + use.added[folder] + perCluster - 1) / perCluster;  // with . and ..
    } else if (use.added[folder] > made.freeEntries) {
      growth += (use.added[folder] - made.freeEntries + perCluster - 1) / perCluster;
    }
  }
  return growth;
}

uint32_t folderPlanCost(const FolderTree& tree, const FolderPlan& plan) {
  uint32_t clusters = 0;
  for (size_t place : plan) clusters += tree.files[place].file.clusters;
  return clusters + directoryGrowth(tree, plan);
}

std::vector<uint16_t> rootEntriesInCopyOrder(const FolderTree& tree, const FolderPlan& plan) {
  std::vector<bool> made(tree.folders.size(), false);
  std::vector<uint16_t> entries;
  for (size_t place : plan) {
    const FolderFile& file = tree.files[place];
    if (file.folder == inRoot) {
      entries.push_back(file.file.entries);
      continue;
    }
    uint16_t top = file.folder;
    while (tree.folders[top].parent != inRoot) top = tree.folders[top].parent;
    if (made[top]) continue;
    // Marked also when the disk holds the folder, so later files beneath it skip it at once.
    made[top] = true;
    if (!tree.folders[top].onDisk) entries.push_back(tree.folders[top].ownEntries);
  }
  return entries;
}

bool fitsFolderDisk(const FolderTree& tree, const FolderPlan& plan) {
  return folderPlanCost(tree, plan) <= tree.freeClusters &&
         placesFirstFit(rootEntriesInCopyOrder(tree, plan), tree.rootRuns);
}
