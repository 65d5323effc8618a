#pragma once
// What a volume holds of a pass from its start to its commit (volume.h): the root directory as
// the disk holds it and as the pass has made it, the files created and deleted in it, the chains
// that become free once their entries are gone from the disk, and the file data on its way.

#include <cstdint>
#include <vector>

#include "platform/fat/directory_order.h"
#include "platform/fat/medium.h"
#include "platform/fat/track_writer.h"

struct VolumePass {
  VolumePass(Medium& medium, uint32_t sectorBytes, uint32_t trackSectors)
      : data(medium, sectorBytes, trackSectors) {}

  std::vector<uint8_t> before;          // the root directory as the disk holds it
  uint32_t beforeEnd = 0;               // its end mark: the first never-used slot
  std::vector<uint8_t> root;            // as the pass has made it
  std::vector<DirectoryChange> changes;  // files created or deleted, in the order of the calls
  std::vector<uint32_t> chainsToFree;   // first clusters of the files deleted
  TrackWriter data;
  bool dataUnsynced = false;            // data went out since the last sync
  uint32_t lastUsedCluster = 0;         // the highest cluster in use: reads read along up to it
};
