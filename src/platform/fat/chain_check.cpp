#include "platform/fat/chain_check.h"

#include <cstring>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/directory.h"

namespace {

// A directory whose entries are still to be walked. Each one's chain is walked before it is
// listed here, so a directory met twice (a cross-link or a loop of directories) is listed once
// and the list never holds more directories than the volume has clusters.
struct Directory {
  uint32_t firstCluster = 0;  // 0: the root directory's own sectors
  size_t parent = 0;          // index of the directory holding its entry
  std::string name;
};

class ChainWalk {
 public:
  ChainWalk(Medium& medium_, const VolumeLayout& layout_, const FatTable& fat_)
      : medium(medium_), layout(layout_), fat(fat_), seen(size_t{layout_.clusterCount} + 2) {}

  ChainCheck run() {
    directories.push_back({});
    for (size_t index = 0; index < directories.size() && !damaged(); ++index) {
      walkDirectory(index);
    }
    result.reached = std::move(seen);
    return result;
  }

 private:
  bool damaged() const { return result.damage != ChainDamage::none; }

  void walkDirectory(size_t index) {
    uint32_t cluster = directories[index].firstCluster;
    if (cluster == 0) {
      std::vector<uint8_t> root(size_t{layout.rootSectors} * layout.bytesPerSector);
      if (!medium.read(uint64_t{layout.rootSector} * layout.bytesPerSector, root.data(),
                       root.size())) {
        fail(ChainDamage::unreadable, index, nullptr, 0);
        return;
      }
      for (uint32_t slot = 0; slot < layout.rootEntries; ++slot) {
        if (!walkEntry(index, root.data() + size_t{slot} * dirEntryBytes)) return;
      }
      return;
    }
    // The directory's own chain was found sound before it was listed: it ends in the end mark.
    const uint32_t clusterBytes = layout.clusterBytes();
    std::vector<uint8_t>& bytes = directoryCluster;
    bytes.resize(clusterBytes);
    for (uint32_t steps = 0; steps < layout.clusterCount; ++steps) {
      uint64_t sector = layout.dataSector + uint64_t{cluster - 2} * layout.sectorsPerCluster;
      if (!medium.read(sector * layout.bytesPerSector, bytes.data(), bytes.size())) {
        fail(ChainDamage::unreadable, index, nullptr, cluster);
        return;
      }
      for (uint32_t at = 0; at < clusterBytes; at += dirEntryBytes) {
        if (!walkEntry(index, bytes.data() + at)) return;
      }
      uint32_t next = 0;
      if (fat.step(cluster, next) != ChainStep::next) return;
      cluster = next;
    }
  }

  // False at the end of the directory and when the entry's chain is damaged.
  bool walkEntry(size_t index, const uint8_t* entry) {
    if (entry[0] == entryEnd) return false;
    if (entry[0] == entryDeleted || isLongNameEntry(entry)) return true;
    uint8_t attributes = entryAttributes(entry);
    if (attributes & attrVolumeLabel) return true;
    if (index != 0 && isDotEntry(entry)) return true;
    bool directory = attributes & attrDirectory;
    const uint32_t clusterBytes = layout.clusterBytes();
    uint32_t size = entrySize(entry);
    uint32_t needed = directory ? 1 : size / clusterBytes + (size % clusterBytes != 0);
    uint32_t first = entryFirstCluster(entry);
    if (first == 0) {
      if (needed == 0) return true;  // an empty file
      fail(directory ? ChainDamage::startOutOfRange : ChainDamage::shorterThanSize, index, entry,
           0);
      return false;
    }
    uint32_t length = 0;
    uint32_t at = 0;
    ChainDamage damage = follow(first, length, at);
    if (damage == ChainDamage::none && length < needed) damage = ChainDamage::shorterThanSize;
    if (damage != ChainDamage::none) {
      fail(damage, index, entry, at);
      return false;
    }
    if (directory) directories.push_back({first, index, listedName(entry)});
    return true;
  }

  // Marks the chain from `first` seen, counting its clusters in `length`; `at` is the cluster
  // where it ended or went wrong.
  ChainDamage follow(uint32_t first, uint32_t& length, uint32_t& at) {
    at = first;
    if (!fat.isCluster(first)) return ChainDamage::startOutOfRange;
    uint32_t cluster = first;
    for (;;) {
      at = cluster;
      if (seen[cluster]) {
        return holds(first, length, cluster) ? ChainDamage::loop : ChainDamage::crossLink;
      }
      seen[cluster] = true;
      ++length;
      uint32_t next = 0;
      switch (fat.step(cluster, next)) {
        case ChainStep::end: return ChainDamage::none;
        case ChainStep::broken: return ChainDamage::brokenLink;
        case ChainStep::next: cluster = next; break;
      }
    }
  }

  // Whether the first `length` clusters of the chain from `first` (already walked) hold
  // `cluster`.
  bool holds(uint32_t first, uint32_t length, uint32_t cluster) const {
    uint32_t at = first;
    for (uint32_t index = 0; index < length; ++index) {
      if (at == cluster) return true;
      uint32_t next = 0;
      if (fat.step(at, next) != ChainStep::next) return false;
      at = next;
    }
    return false;
  }

  void fail(ChainDamage damage, size_t directory, const uint8_t* entry, uint32_t cluster) {
    // Parents are listed before their subdirectories, so the way up ends at the root.
    std::vector<size_t> way;
    for (size_t at = directory; at != 0; at = directories[at].parent) way.push_back(at);
    std::string path;
    for (size_t at = way.size(); at-- > 0;) path += "\\" + directories[way[at]].name;
    if (entry) path += "\\" + listedName(entry);
    result.damage = damage;
    result.path = path.empty() ? "\\" : path;
    result.cluster = cluster;
  }

  Medium& medium;
  const VolumeLayout& layout;
  const FatTable& fat;
  std::vector<bool> seen;  // per cluster number: in a chain already walked
  std::vector<Directory> directories;
  std::vector<uint8_t> directoryCluster;  // a cluster of a subdirectory, read in turn
  ChainCheck result;
};

}  // namespace

ChainCheck checkChains(Medium& medium, const VolumeLayout& layout, const FatTable& fat) {
  return ChainWalk(medium, layout, fat).run();
}

std::vector<uint32_t> lostClusters(const ChainCheck& check, const FatTable& fat) {
  std::vector<uint32_t> lost = fat.usedClusters();
  std::erase_if(lost, [&check](uint32_t cluster) {
    return cluster < check.reached.size() && check.reached[cluster];
  });
  return lost;
}

std::vector<uint32_t> judgeCopyDifferences(const std::vector<CopyDifference>& differences,
                                           ChainCheck& check) {
  std::vector<uint32_t> toFree;
  for (const CopyDifference& difference : differences) {
    bool reached = difference.cluster < check.reached.size() && check.reached[difference.cluster];
    if ((difference.first != 0 && difference.other != 0) || reached) {
      check.damage = ChainDamage::copiesDiffer;
      check.path = "\\";
      check.cluster = difference.cluster;
      return {};
    }
    toFree.push_back(difference.cluster);
  }
  return toFree;
}
