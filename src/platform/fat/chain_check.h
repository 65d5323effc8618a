#pragma once
// The walk of every allocation chain of a volume: the chain of each file and subdirectory in
// the root directory and, through every subdirectory, in theirs, each followed to its end with
// one bitmap of the clusters already met, so the walk is linear in the clusters and ends on any
// bytes.
//
// A volume whose chains overlap, loop, break off or hold fewer clusters than their files' sizes
// is damaged: freeing or extending one file there can overwrite another, so it is never
// written. A chain longer than its file's size and lost clusters (in use, in no chain) are not
// damage: an interrupted write leaves them, and fsck.fat frees them without touching a file.
// Nor are FAT copies that differ only where one holds chains no entry reaches and the other has
// those clusters free: a write of the copies cut short leaves that. Any other difference is.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/boot_sector.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/medium.h"

// What is wrong with a volume's chains: the first thing the walk met.
enum class ChainDamage : uint8_t {
  none,
  startOutOfRange,  // a first cluster that is no cluster of the volume; a directory without one
  brokenLink,       // a chain runs into a free, reserved or bad entry, or past the last cluster
  loop,             // a chain comes back to one of its own clusters
  crossLink,        // a chain runs into a cluster of another chain
  shorterThanSize,  // a file's chain has fewer clusters than its size needs
  unreadable,       // a directory's sectors could not be read
  copiesDiffer,     // the FAT copies differ on a cluster a chain holds, or on two values in use
};

struct ChainCheck {
  ChainDamage damage = ChainDamage::none;
  std::string path;      // the entry whose chain is damaged, as "\SUB\NAME.EXT"
  uint32_t cluster = 0;  // the cluster where the walk found it; 0 for the entry itself
  std::vector<bool> reached;  // per cluster number: in a chain an entry reaches
};

// Walks the chains of the volume laid out as `layout`, whose first FAT is `fat`.
ChainCheck checkChains(Medium& medium, const VolumeLayout& layout, const FatTable& fat);

// The clusters of a volume whose chains `check` walked soundly that are in use (neither free nor
// marked bad) in `fat` and in no chain an entry reaches: what a cut write leaves.
std::vector<uint32_t> lostClusters(const ChainCheck& check, const FatTable& fat);

// Judges the differences between the FAT copies of a volume whose chains `check` walked
// soundly: the clusters where one copy holds a chain no entry reaches and the other has them
// free, which become free in both; or, when the copies differ anywhere else, `check` records
// copiesDiffer at the first such cluster.
std::vector<uint32_t> judgeCopyDifferences(const std::vector<CopyDifference>& differences,
                                           ChainCheck& check);
