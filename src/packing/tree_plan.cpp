/*
 * Turns the candidates and source folders into a FolderTree, has planWithFolders choose from it,
 * and maps the choice back to PlanFile records. The chosen numbers are indexes into the tree's
 * file list, which keeps the order of the candidates. The estimate of later disks works from the
 * file table alone and leaves directories out.
 */
#include "packing/tree_plan.h"

#include <algorithm>

#include "catalogue/file_table.h"
#include "packing/free_entry_runs.h"
#include "packing/plan_with_folders.h"
#include "settings/run_state.h"

bool anyInSubfolder(const std::vector<PlanFile>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const PlanFile& file) { return fileTable[file.file].folder != 0; });
}

FolderTree folderTreeOf(const std::vector<PlanFile>& files, uint16_t capacity) {
  FolderTree tree;
  // Source folder n (the start folder is 0, the disk's root) is the tree's folder n - 1.
  auto place = [](uint16_t folder) { return folder == 0 ? inRoot : uint16_t(folder - 1); };
  for (size_t index = 1; index < sourceFolders.size(); ++index) {
    const SourceFolder& folder = sourceFolders[index];
    PlanFolder planned;
    planned.parent = place(folder.parent);
    // A folder recorded with no entries is still planned as taking one in its parent.
    planned.ownEntries = folder.entries == 0 ? 1 : folder.entries;
    planned.onDisk = folder.onDisk == SourceFolder::OnDisk::there;
    planned.freeEntries = planned.onDisk ? folder.room : 0;
    tree.folders.push_back(planned);
  }
  for (const PlanFile& file : files) {
    tree.files.push_back({file, place(fileTable[file.file].folder)});
  }
  tree.freeClusters = capacity;
  tree.rootRuns = plannedRootRuns();
  // A directory entry is 32 bytes, so clusters of 1024 bytes hold 32; the floor of 1 keeps the
  // count above zero when clusterBytes is 0.
  tree.entriesPerCluster = static_cast<uint16_t>(std::max(1, clusterBytes / 32));
  return tree;
}

uint16_t disksAfterTreePlan(const std::vector<PlanFile>& files, const std::vector<PlanFile>& plan) {
  if (blankDiskClusters == 0) return 0;
  // Indexed by file number, which starts at 1, hence one slot more than there are files.
  std::vector<bool> planned(size_t{fileCount} + 1, false);
  for (const PlanFile& placed : plan) planned[placed.file] = true;
  uint64_t left = 0;
  for (const PlanFile& file : files) {
    const FileEntry& entry = fileTable[file.file];
    if (!planned[file.file] && mayPlace(entry, blankDiskClusters)) left += entry.clusters;
  }
  // Rounds up, so 355 clusters left on disks of 354 make 2, and caps the count at what 16 bits
  // hold.
  return static_cast<uint16_t>(
      std::min<uint64_t>((left + blankDiskClusters - 1) / blankDiskClusters, 0xFFFF));
}

std::vector<PlanFile> planOfTree(const std::vector<PlanFile>& files, uint16_t capacity,
                                 uint16_t& directoryClusters) {
  FolderTree tree = folderTreeOf(files, capacity);
  FolderPlan plan = planWithFolders(tree);
  directoryClusters =
      static_cast<uint16_t>(std::min<uint32_t>(directoryGrowth(tree, plan), 0xFFFF));
  std::vector<PlanFile> lastFirst;
  for (auto place = plan.rbegin(); place != plan.rend(); ++place) {
    lastFirst.push_back(tree.files[*place].file);
  }
  return lastFirst;
}
