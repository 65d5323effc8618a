#pragma once
// The file allocation table of a mounted volume: the first copy held in memory, every access
// range-checked, changed sectors written back to every copy so the copies stay equal. Entries
// set stay in memory until the volume flushes them. The other copy is read at load as well, so
// that the volume can tell where the copies differ.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/fat/boot_sector.h"
#include "platform/fat/medium.h"

// What follows a cluster in its chain.
// A cluster whose entry the two copies do not agree on.
struct CopyDifference {
  uint32_t cluster = 0;
  uint32_t first = 0;  // its entry in the first copy
  uint32_t other = 0;  // and in the second
};

enum class ChainStep : uint8_t {
  next,    // another cluster of the volume
  end,     // the end-of-chain mark
  broken,  // free, reserved, bad, or a number outside the volume
};

class FatTable {
 public:
  // Reads the sectors of the first copy that hold entries of the volume's clusters.
  static std::optional<FatTable> load(Medium& medium, const VolumeLayout& layout);

  // Clusters of the volume are numbered 2 to clusterCount + 1.
  bool isCluster(uint32_t cluster) const { return cluster >= 2 && cluster < limit; }
  bool isEndOfChain(uint32_t value) const;
  bool isBadMark(uint32_t value) const { return value == (bits == 12 ? 0xFF7u : 0xFFF7u); }
  uint32_t endOfChainMark() const { return bits == 12 ? 0xFFF : 0xFFFF; }

  // The entry of a cluster of the volume; empty for any other number.
  std::optional<uint32_t> get(uint32_t cluster) const;
  // Sets the entry of a cluster of the volume in memory; false for any other number.
  bool set(uint32_t cluster, uint32_t value);
  // The step from `cluster` to the next one of its chain.
  ChainStep step(uint32_t cluster, uint32_t& next) const;

  uint32_t freeCount() const;
  // The clusters whose entries are neither free nor marked bad, in order.
  std::vector<uint32_t> usedClusters() const;
  // The highest cluster whose entry is not free; 0 when all are.
  uint32_t lastNotFree() const;
  // The first free cluster at or after `from`, wrapping around; empty when the disk is full.
  std::optional<uint32_t> findFree(uint32_t from) const;

  // The clusters whose entries differ between the copies as they were loaded; empty for a
  // volume with one copy.
  std::vector<CopyDifference> copyDifferences() const;

  // Entries set in memory since the last flush.
  bool pending() const;
  // Writes the changed sectors to every copy in one write, from the first copy's first changed
  // sector to the last copy's last (the sectors between as they stand), so that a program
  // stopped between two writes never leaves copies that differ.
  bool flush(Medium& medium);

 private:
  FatTable() = default;
  void markSector(uint32_t byteOffset);
  uint32_t entriesEnd() const;

  std::vector<uint8_t> bytes;       // the loaded sectors of the first copy
  std::vector<uint8_t> otherCopy;   // the same sectors of the second copy, as loaded
  std::vector<bool> changed;        // per loaded sector
  uint64_t firstFatOffset = 0;      // byte offset of the first copy
  uint64_t copyBytes = 0;           // bytes between the copies
  uint16_t bytesPerSector = 0;
  uint8_t copies = 0;
  uint8_t bits = 0;
  uint32_t limit = 0;               // one past the last cluster number
};
