#pragma once
// Writing through (volume_writes.h): every change goes to the disk as it is made, with a sync
// wherever a later step would make an earlier one's clusters reachable, or free clusters an
// entry still names. The first write after a mount puts the repair of a cut on the disk first.

#include <vector>

#include "platform/fat/volume_writes.h"

class DirectWrites : public VolumeWrites {
 public:
  explicit DirectWrites(uint32_t sectorBytes) : scratch(sectorBytes) {}

  bool gathers() const override { return false; }
  bool allows(ReplacingChange) const override { return true; }
  FatError prepare(VolumeState& state) override;
  bool read(VolumeState& state, Directory& directory) override;
  bool writeSlots(VolumeState& state, const Directory& directory, uint32_t first,
                  uint32_t count) override;
  bool barrier(VolumeState& state) override { return state.medium.sync(); }
  bool freeOnDisk(const VolumeState&, const Directory&, uint32_t) const override { return true; }
  void created(const Directory&, uint32_t, uint32_t) override {}
  void folderMade(const Directory&) override {}
  FatError linkBeforeEntries(VolumeState& state) override;
  FatError removed(VolumeState& state, const Directory& directory, uint32_t first, uint32_t slot,
                   uint16_t chain) override;
  bool writeData(VolumeState& state, uint64_t offset, const uint8_t* bytes, size_t count) override;
  void clusterTaken(uint32_t) override {}
  FatError storeChain(VolumeState& state, const FatFile& file) override;
  bool beforeRead(VolumeState&) override { return true; }
  uint64_t readAlongEnd(const VolumeState&) const override { return 0; }
  FatError commit(VolumeState&) override { return FatError::none; }

 private:
  std::vector<uint8_t> scratch;  // one sector
};

// Writes the sectors of a directory that hold slots first to first + count - 1.
bool writeDirectorySlots(Medium& medium, const Directory& directory, uint32_t sectorBytes,
                         uint32_t first, uint32_t count);
