#pragma once
// A pass (volume_writes.h): the writes of a whole disk's copies, or of a move's deletions,
// gathered so that each part of the disk is written once. From its start, new files take their
// entries first-fit and their clusters in cluster order; their data goes to the medium as it is
// written, a track at a time past the cache; their chains and entries, attribute changes and
// deletions stay in memory (where every call of the volume sees them) until the commit. The
// commit syncs the data, writes the FAT copies (the new chains and the repair's freed
// clusters), syncs, writes each directory in the steps of directory_order.h (each synced; the
// repair's orphaned parts go with its own), a sub-directory before the directory that holds its
// entry, reads the new ones back from the disk, and last frees the chains of deleted files in both
// copies and syncs. A cut before the commit's end leaves at worst lost clusters and long-name
// parts no reader shows. While a pass is open, file data it wrote is synced before it
// is read, and reads read along the clusters that follow up to the last in use: a pass reads
// its disk in cluster order.

#include <memory>
#include <vector>

#include "platform/fat/directory_order.h"
#include "platform/fat/track_writer.h"
#include "platform/fat/volume_writes.h"

class PassWrites : public VolumeWrites {
 public:
  // Starts a pass over the volume: reads its root. Empty when the root cannot be read.
  static std::unique_ptr<PassWrites> begin(VolumeState& state);

  bool gathers() const override { return true; }
  bool allows(ReplacingChange) const override { return false; }
  FatError prepare(VolumeState&) override { return FatError::none; }
  bool read(VolumeState& state, Directory& directory) override;
  bool writeSlots(VolumeState& state, const Directory& directory, uint32_t first,
                  uint32_t count) override;
  bool barrier(VolumeState&) override { return true; }
  bool freeOnDisk(const VolumeState& state, const Directory& directory,
                  uint32_t slot) const override;
  void created(const Directory& directory, uint32_t first, uint32_t count) override;
  void folderMade(const Directory& fresh) override;
  FatError linkBeforeEntries(VolumeState&) override { return FatError::none; }
  FatError removed(VolumeState& state, const Directory& directory, uint32_t first, uint32_t slot,
                   uint16_t chain) override;
  bool writeData(VolumeState& state, uint64_t offset, const uint8_t* bytes, size_t count) override;
  void clusterTaken(uint32_t cluster) override;
  FatError storeChain(VolumeState& state, const FatFile& file) override;
  bool beforeRead(VolumeState& state) override;
  uint64_t readAlongEnd(const VolumeState& state) const override;
  FatError commit(VolumeState& state) override;

 private:
  // One directory the pass has read: as the disk holds it and as the pass has made it.
  struct Gathered {
    Directory before;
    uint32_t beforeEnd = 0;  // its end mark on the disk: the first never-used slot
    Directory now;
    std::vector<DirectoryChange> changes;  // files created or deleted, in the order of the calls
    bool made = false;                     // a new sub-directory of the pass
  };

  PassWrites(Medium& medium, uint32_t sectorBytes, uint32_t trackSectors)
      : data(medium, sectorBytes, trackSectors) {}
  Gathered* gathered(uint32_t firstCluster);
  const Gathered* gathered(uint32_t firstCluster) const;
  bool readGathered(VolumeState& state, const DirectoryExtent& extent);
  bool writeSteps(VolumeState& state, const Gathered& directory);

  std::vector<Gathered> directories;  // the root first, then in the order the calls met them
  std::vector<uint32_t> chainsToFree;  // first clusters of the files deleted
  TrackWriter data;
  bool dataUnsynced = false;     // data went out since the last sync
  uint32_t lastUsedCluster = 0;  // the highest cluster in use: reads read along up to it
};
