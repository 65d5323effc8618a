// The pass of a FAT volume (volume.h): its start, its commit, and what the other calls ask of it.

#include <algorithm>

#include "platform/fat/directory.h"
#include "platform/fat/volume.h"

FatError FatVolume::beginPass() {
  if (pass) return FatError::none;
  if (FatError refused = writeRefused(); refused != FatError::none) return refused;
  std::vector<uint8_t> before;
  if (!readDiskRoot(before)) return FatError::ioError;
  std::vector<uint8_t> root = before;
  deleteOrphans(root);
  // A volume whose boot sector gives no geometry, or tracks of more than 1 MiB that no disk
  // has, goes out in pieces of 64 KiB.
  const uint32_t sectorBytes = volumeLayout.bytesPerSector;
  const uint32_t geometry = volumeLayout.sectorsPerTrack;
  uint32_t trackSectors = geometry != 0 && uint64_t{geometry} * sectorBytes <= 1024 * 1024
                              ? geometry
                              : 65536 / sectorBytes;
  auto started = std::make_unique<VolumePass>(medium, sectorBytes, trackSectors);
  started->beforeEnd = std::min<uint32_t>(endMarkSlot(before), volumeLayout.rootEntries);
  started->lastUsedCluster = fat.lastNotFree();
  started->before = std::move(before);
  started->root = std::move(root);
  pass = std::move(started);
  allocationHint = 2;  // first fit: the files of the pass take the lowest free clusters in turn
  return FatError::none;
}

bool FatVolume::slotFree(const uint8_t* entry, bool ended, uint32_t slot) const {
  if (!ended && entry[0] != entryDeleted) return false;
  // A slot the pass freed is still a file's on the disk until the commit; an orphaned part's
  // belongs to no file.
  return !pass || slot >= pass->beforeEnd ||
         pass->before[size_t{slot} * dirEntryBytes] == entryDeleted ||
         std::binary_search(orphanSlots.begin(), orphanSlots.end(), slot);
}

bool FatVolume::passDataOnDisk() {
  if (!pass->data.flush()) return false;
  if (pass->dataUnsynced) {
    if (!medium.sync()) return false;
    pass->dataUnsynced = false;
  }
  return true;
}

bool FatVolume::writeDirectorySteps(const VolumePass& done) {
  const uint32_t sectorBytes = volumeLayout.bytesPerSector;
  const uint64_t rootOffset = uint64_t{volumeLayout.rootSector} * sectorBytes;
  const std::vector<uint8_t>* onDisk = &done.before;
  std::vector<std::vector<uint8_t>> steps =
      directorySteps(done.before, done.root, done.changes, sectorBytes);
  for (const std::vector<uint8_t>& image : steps) {
    // One write from the first sector that changes to the last: a program stopped between two
    // writes leaves no step half done.
    size_t first = 0;
    while (std::equal(image.begin() + static_cast<std::ptrdiff_t>(first),
                      image.begin() + static_cast<std::ptrdiff_t>(first + sectorBytes),
                      onDisk->begin() + static_cast<std::ptrdiff_t>(first))) {
      first += sectorBytes;
    }
    size_t end = image.size();
    while (std::equal(image.begin() + static_cast<std::ptrdiff_t>(end - sectorBytes),
                      image.begin() + static_cast<std::ptrdiff_t>(end),
                      onDisk->begin() + static_cast<std::ptrdiff_t>(end - sectorBytes))) {
      end -= sectorBytes;
    }
    if (!medium.write(rootOffset + first, image.data() + first, end - first) || !medium.sync()) {
      return false;
    }
    onDisk = &image;
  }
  return true;
}

FatError FatVolume::commitPass() {
  if (!pass) return FatError::none;
  if (!passDataOnDisk()) {
    fatWriteFailed = true;
    pass.reset();
    return FatError::ioError;
  }
  // From here on the volume's writes go to the disk.
  std::unique_ptr<VolumePass> done = std::move(pass);
  auto failed = [this] {
    fatWriteFailed = true;
    return FatError::ioError;
  };
  // The new chains and the repair's freed clusters, both copies; the chains of deleted files
  // stay in use until their entries are gone from the disk. The repair's orphaned parts go out
  // with the directory's first step.
  if (fat.pending() && (!fat.flush(medium) || !medium.sync())) return failed();
  if (!writeDirectorySteps(*done)) return failed();
  for (uint32_t chain : done->chainsToFree) freeChain(chain);
  if (fat.pending() && (!fat.flush(medium) || !medium.sync())) return failed();
  repairWritten();
  return FatError::none;
}
