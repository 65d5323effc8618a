#pragma once
// What a mounted volume holds between its calls, shared by the volume and its two ways of
// writing (volume_writes.h): the medium, the layout, the FAT in memory, and what a cut left
// that the next write frees.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/dos_time.h"
#include "platform/fat/boot_sector.h"
#include "platform/fat/directory_area.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume_repair.h"

enum class FatError : uint8_t {
  none,
  notFound,
  accessDenied,  // read-only, hidden or system file, or a directory
  invalidName,   // not a name DOS could create
  exists,        // a file answers to the name already: nothing is replaced
  rootFull,      // no free entry in the root directory
  writeProtected,
  ioError,      // the medium failed, or a FAT write failed before
  damaged,      // the volume's chains are damaged (see chains()): it is never written
  brokenChain,  // a FAT chain loops or leaves the volume
};

// An open file: its entry and how far it has been read or written.
struct FatFile {
  uint32_t folder = 0;        // the first cluster of the directory of its entry; 0: the root
  uint32_t slot = 0;
  ShortName shortName{};  // the entry's name, to find it unchanged at close
  uint16_t firstCluster = 0;
  uint32_t size = 0;
  uint32_t position = 0;
  uint32_t cluster = 0;  // the cluster numbered clusterIndex in the chain; 0 before any
  uint32_t clusterIndex = 0;
  bool writing = false;      // created: written sequentially, stored at close
  bool failed = false;       // a read or write failed; close reports it
  DosDateTime written{};     // the entry's write date and time, as opened
  bool keepWritten = false;  // a file being written: close stores `written`, not the moment
};

struct VolumeState {
  VolumeState(Medium& medium_, const VolumeLayout& layout_, FatTable table)
      : medium(medium_), layout(layout_), fat(std::move(table)) {}

  Medium& medium;
  VolumeLayout layout;
  FatTable fat;
  bool fatWriteFailed = false;  // memory and medium may differ: no more writes
  bool repairToWrite = false;   // the repair below is in memory only
  VolumeRepair pendingRepair;
  // Of the repair: each directory's orphaned parts (by its first cluster, 0 the root), in order.
  std::map<uint32_t, std::vector<uint32_t>> orphanSlots;
  VolumeRepair repaired;              // written since the volume's last takeRepaired
};

uint64_t clusterOffset(const VolumeLayout& layout, uint32_t cluster);

// The directory as the disk holds it, with the repair's orphaned parts deleted.
bool readDiskDirectory(VolumeState& state, Directory& directory);
// A directory's extent: the root's, or a sub-directory's from its chain.
std::optional<DirectoryExtent> extentOf(const VolumeState& state, uint32_t firstCluster);
// The orphaned parts of a directory, in order; none when it has none.
const std::vector<uint32_t>& orphansOf(const VolumeState& state, uint32_t firstCluster);
void deleteOrphans(const VolumeState& state, Directory& directory);

// Frees a chain in memory as far as it is sound: it stops at the end mark, at a free entry (a
// loop back into the freed part) and at any number outside the volume.
void freeChain(VolumeState& state, uint32_t first);
// Writes the FAT's changed sectors to every copy; a failure stops every later write.
bool flushFat(VolumeState& state);
// The repair is on the disk.
void repairWritten(VolumeState& state);
