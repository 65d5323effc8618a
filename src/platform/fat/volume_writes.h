#pragma once
// How a volume's calls reach the disk: the one seam between what a call changes and when that
// goes out. Writing through (direct_writes.h) puts every change on the disk at once, a sync
// between two steps that must not swap; a pass (pass_writes.h) gathers a whole disk's changes
// and puts them on the disk with its commit, each part of the disk written once. The volume
// (volume.h) decides what changes, in the order that is crash-safe when written through; the
// strategy decides when it is written.

#include <cstddef>
#include <cstdint>

#include "platform/fat/directory_area.h"
#include "platform/fat/volume_state.h"

// Changes that only writing through can make: they replace what the disk holds at once.
enum class ReplacingChange : uint8_t { truncate, label };

class VolumeWrites {
 public:
  virtual ~VolumeWrites() = default;

  virtual bool gathers() const = 0;
  virtual bool allows(ReplacingChange change) const = 0;
  // Before a call's first write: what must be on the disk first.
  virtual FatError prepare(VolumeState& state) = 0;

  // A directory as the calls see it (the extent set), and its slots first to first + count - 1
  // written (the sectors that hold them).
  virtual bool read(VolumeState& state, Directory& directory) = 0;
  virtual bool writeSlots(VolumeState& state, const Directory& directory, uint32_t first,
                          uint32_t count) = 0;
  // A sync between two steps of one call.
  virtual bool barrier(VolumeState& state) = 0;
  // A slot that is free in the calls' directory may take a new entry: it is free on the disk
  // too (a pass's deleted entries are a file's until the commit).
  virtual bool freeOnDisk(const VolumeState& state, const Directory& directory,
                          uint32_t slot) const = 0;
  // A new file's entries, written: its long-name parts and short entry.
  virtual void created(const Directory& directory, uint32_t first, uint32_t count) = 0;
  // A new sub-directory whose first contents went out as data: the calls see it from here on.
  virtual void folderMade(const Directory& fresh) = 0;
  // New clusters of a chain that entries are about to reach (a new or grown directory's): their
  // contents and the chain on the disk first.
  virtual FatError linkBeforeEntries(VolumeState& state) = 0;
  // A file's entries marked deleted in `directory` (first to slot), with its chain: written and
  // the chain freed, in the order that never leaves an entry naming free clusters.
  virtual FatError removed(VolumeState& state, const Directory& directory, uint32_t first,
                           uint32_t slot, uint16_t chain) = 0;

  // File data at a byte offset of the medium, and each new cluster a file takes.
  virtual bool writeData(VolumeState& state, uint64_t offset, const uint8_t* bytes,
                         size_t count) = 0;
  virtual void clusterTaken(uint32_t cluster) = 0;
  // A written file's chain, before its entry is stored.
  virtual FatError storeChain(VolumeState& state, const FatFile& file) = 0;
  // Before file data is read; and up to where a read may read along (0: its own file only).
  virtual bool beforeRead(VolumeState& state) = 0;
  virtual uint64_t readAlongEnd(const VolumeState& state) const = 0;

  // Puts what was gathered on the disk.
  virtual FatError commit(VolumeState& state) = 0;
};
