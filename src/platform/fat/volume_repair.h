#pragma once
// What a volume's repair frees: the clusters of chains that no entry reaches and the long-name
// parts that no short entry claims, both left by a cut write. The volume counts them free from
// its mount on and puts that on the disk with its next write (volume.h).

#include <cstdint>

struct VolumeRepair {
  uint64_t lostBytes = 0;      // clusters in chains no entry reaches, in bytes
  uint32_t orphanedParts = 0;  // long-name parts marked deleted

  bool any() const { return lostBytes != 0 || orphanedParts != 0; }
  VolumeRepair& operator+=(const VolumeRepair& more) {
    lostBytes += more.lostBytes;
    orphanedParts += more.orphanedParts;
    return *this;
  }
};
