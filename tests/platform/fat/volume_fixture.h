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

// A volume with its parameter block written and its two FATs started, everything else zero.
struct CraftedLayout {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint16_t reservedSectors = 1;
  uint8_t fatCount = 2;
  uint16_t rootEntries = 224;
  uint32_t totalSectors = 2880;
  uint8_t mediaByte = 0xF0;
  uint16_t sectorsPerFat = 9;
};
std::vector<uint8_t> craftImage(const CraftedLayout& layout);

// A file written whole in blocks of at most 30720 bytes (the copy buffer), then closed.
FatError writeWholeFile(FatVolume& volume, const std::string& name, const std::string& data);
// A file read whole; empty when it cannot be opened or a read fails.
std::optional<std::string> readWholeFile(FatVolume& volume, const std::string& name);

// What is wrong with the volume in these bytes; empty when nothing is. Lost clusters (in use,
// in no chain) are allowed: they are what an interrupted write may leave.
std::vector<std::string> volumeProblems(const std::vector<uint8_t>& bytes);
// Clusters in use but in no file's chain.
uint32_t lostClusters(const std::vector<uint8_t>& bytes);

std::string patterned(size_t size, uint32_t seed);
