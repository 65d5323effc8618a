/*
 * Turns cluster numbers into medium offsets and carries a mount's repair in memory until it is
 * written. Directory reads mark the slots listed in orphanSlots deleted in the caller's copy, not
 * on the medium. That masking ends when repairWritten clears the list, so the disk must hold the
 * repair first.
 */
#include "platform/fat/volume_state.h"

uint64_t clusterOffset(const VolumeLayout& layout, uint32_t cluster) {
  // Clusters count from 2: with 4 sectors each, cluster 5 starts 12 sectors past dataSector. Below
  // 2 the subtraction wraps.
  uint64_t sector = layout.dataSector + uint64_t{cluster - 2} * layout.sectorsPerCluster;
  return sector * layout.bytesPerSector;
}

bool readDiskDirectory(VolumeState& state, Directory& directory) {
  if (!readDirectory(state.medium, directory)) return false;
  deleteOrphans(state, directory);
  return true;
}

std::optional<DirectoryExtent> extentOf(const VolumeState& state, uint32_t firstCluster) {
  if (firstCluster == 0) return rootExtent(state.layout);
  return chainExtent(state.layout, state.fat, firstCluster);
}

const std::vector<uint32_t>& orphansOf(const VolumeState& state, uint32_t firstCluster) {
  static const std::vector<uint32_t> none;
  auto found = state.orphanSlots.find(firstCluster);
  return found == state.orphanSlots.end() ? none : found->second;
}

void deleteOrphans(const VolumeState& state, Directory& directory) {
  for (uint32_t slot : orphansOf(state, directory.extent.firstCluster)) {
    if (slot < directory.extent.slots) directory.entry(slot)[0] = entryDeleted;
  }
}

void freeChain(VolumeState& state, uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t steps = 0; state.fat.isCluster(cluster) && steps < state.layout.clusterCount;
       ++steps) {
    // The link is read before it is zeroed. A loop 5, 6, 5 ends when 5 reads back as 0.
    std::optional<uint32_t> next = state.fat.get(cluster);
    if (!next || *next == 0) return;
    state.fat.set(cluster, 0);
    cluster = *next;
  }
}

bool flushFat(VolumeState& state) {
  if (!state.fat.flush(state.medium)) {
    state.fatWriteFailed = true;
    return false;
  }
  return true;
}

void repairWritten(VolumeState& state) {
  state.repaired += state.pendingRepair;
  state.pendingRepair = {};
  state.orphanSlots.clear();
  state.repairToWrite = false;
}
