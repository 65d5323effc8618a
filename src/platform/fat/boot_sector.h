#pragma once
// The boot sector's BIOS parameter block, checked and turned into the layout of a FAT12/16
// volume: where the FATs, the root directory and the data clusters lie.

#include <cstddef>
#include <cstdint>

// Why a medium was refused: one reason per check, in the order they are made.
enum class MountError : uint8_t {
  none,
  unreadable,         // the boot sector could not be read, or the medium is too small for one
  bytesPerSector,     // not a power of two from 128 to 4096
  sectorsPerCluster,  // not a power of two
  reservedSectors,    // no room for the boot sector
  fatCount,           // not 1 or 2
  rootEntries,        // no root directory entries
  fat32,              // sectors per FAT is 0: a FAT32 volume
  totalSectors,       // no sectors, or none left for data clusters
  beyondMedium,       // the volume is larger than the medium
  tooManyClusters,    // 65525 or more clusters: FAT32 by count
  fatTooSmall,        // the FAT cannot hold an entry for every cluster
};

struct VolumeLayout {
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;  // sectors before the first FAT, the boot sector included
  uint8_t fatCount = 0;
  uint16_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint8_t mediaByte = 0;
  uint16_t sectorsPerFat = 0;
  uint32_t rootSector = 0;     // first sector of the root directory
  uint32_t rootSectors = 0;    // sectors of the root directory, a part-filled last one included
  uint32_t dataSector = 0;     // first sector of cluster 2
  uint32_t clusterCount = 0;   // data clusters: numbers 2 to clusterCount + 1
  uint8_t fatBits = 0;         // 12 below 4085 clusters, else 16
  uint16_t sectorsPerTrack = 0;  // the drive geometry the parameter block gives; 0: none

  uint32_t clusterBytes() const { return uint32_t{bytesPerSector} * sectorsPerCluster; }
};

constexpr uint32_t fat16MinClusters = 4085;
constexpr uint32_t fat32MinClusters = 65525;

struct LayoutCheck {
  VolumeLayout layout;
  MountError error = MountError::none;
};

// Checks the parameter block at the start of `boot` (`count` bytes, the first sector or less)
// against a medium of `mediumBytes` bytes.
LayoutCheck checkBootSector(const uint8_t* boot, size_t count, uint64_t mediumBytes);
