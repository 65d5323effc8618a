#pragma once
// Volumes in memory for the FAT code's tests, and an independent check of what a volume's
// bytes hold: every chain sound, no cluster in two chains, sizes matching chains.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fat/medium.h"
#include "platform/fat/volume.h"

// A blank standard floppy (160, 180, 320, 360, 720, 1200, 1440, 2880 KB).
std::vector<uint8_t> blankImage(uint32_t kilobytes);

// A volume with its parameter block and extended boot record written and its FATs started,
// everything else zero.
struct CraftedLayout {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint16_t reservedSectors = 1;
  uint8_t fatCount = 2;
  uint16_t rootEntries = 224;
  uint32_t totalSectors = 2880;
  uint8_t mediaByte = 0xF0;
  uint16_t sectorsPerFat = 9;
  uint16_t sectorsPerTrack = 18;  // the geometry mtools checks the total against
  uint16_t heads = 2;
};
std::vector<uint8_t> craftImage(const CraftedLayout& layout);

// A file written whole in blocks of at most 30720 bytes (the copy buffer), then closed.
FatError writeWholeFile(FatVolume& volume, const std::string& name, const std::string& data);
// A file read whole; empty when it cannot be opened or a read fails.
std::optional<std::string> readWholeFile(FatVolume& volume, const std::string& name);

// A FAT12/16 volume's bytes as the parameter block lays them out, read and patched directly
// (not through the FAT code): the tests' own view, to check what the code wrote and to craft
// damage.
struct RawVolume {
  explicit RawVolume(const std::vector<uint8_t>& bytes);

  uint32_t bytesPerSector = 0, sectorsPerCluster = 0, fatOffset = 0, fatBytes = 0, fatCount = 0;
  uint32_t rootOffset = 0, rootEntries = 0, dataOffset = 0, clusterCount = 0, fatBits = 0;

  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  size_t clusterOffset(uint32_t cluster) const {
    return dataOffset + size_t{cluster - 2} * clusterBytes();
  }
  bool endMark(uint32_t value) const { return value >= (fatBits == 16 ? 0xFFF8u : 0xFF8u); }
  uint32_t endOfChain() const { return fatBits == 16 ? 0xFFFF : 0xFFF; }
  // The FAT entry of a cluster in the first copy; set in every copy, or in one (from 0).
  uint32_t next(const std::vector<uint8_t>& bytes, uint32_t cluster) const;
  void setNext(std::vector<uint8_t>& bytes, uint32_t cluster, uint32_t value) const;
  void setNextIn(std::vector<uint8_t>& bytes, uint32_t copy, uint32_t cluster,
                 uint32_t value) const;
  // The chain from `first`, at most clusterCount clusters.
  std::vector<uint32_t> chain(const std::vector<uint8_t>& bytes, uint32_t first) const;
  // Offset of the live entry with these 11 name bytes in the root directory, or in the
  // directory starting at `directoryCluster`; fails the test when there is none.
  size_t entryOffset(const std::vector<uint8_t>& bytes, const char* fields,
                     uint32_t directoryCluster = 0) const;
};
uint32_t entryCluster(const std::vector<uint8_t>& bytes, size_t entry);
void setEntryCluster(std::vector<uint8_t>& bytes, size_t entry, uint32_t cluster);

// What is wrong with the volume in these bytes; empty when nothing is. Lost clusters (in use,
// in no chain) are allowed: they are what an interrupted write may leave.
std::vector<std::string> volumeProblems(const std::vector<uint8_t>& bytes);
// Clusters in use but in no file's chain.
uint32_t lostClusters(const std::vector<uint8_t>& bytes);

std::string patterned(size_t size, uint32_t seed);
