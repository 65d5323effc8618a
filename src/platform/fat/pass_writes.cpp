#include "platform/fat/pass_writes.h"

#include <algorithm>

std::unique_ptr<PassWrites> PassWrites::begin(VolumeState& state) {
  // A volume whose boot sector gives no geometry, or tracks of more than 1 MiB that no disk
  // has, goes out in pieces of 64 KiB.
  const uint32_t sectorBytes = state.layout.bytesPerSector;
  const uint32_t geometry = state.layout.sectorsPerTrack;
  uint32_t trackSectors = geometry != 0 && uint64_t{geometry} * sectorBytes <= 1024 * 1024
                              ? geometry
                              : 65536 / sectorBytes;
  std::unique_ptr<PassWrites> pass(new PassWrites(state.medium, sectorBytes, trackSectors));
  if (!pass->readGathered(state, rootExtent(state.layout))) return nullptr;
  pass->lastUsedCluster = state.fat.lastNotFree();
  return pass;
}

PassWrites::Gathered* PassWrites::gathered(uint32_t firstCluster) {
  for (Gathered& directory : directories) {
    if (directory.now.extent.firstCluster == firstCluster) return &directory;
  }
  return nullptr;
}

const PassWrites::Gathered* PassWrites::gathered(uint32_t firstCluster) const {
  return const_cast<PassWrites*>(this)->gathered(firstCluster);
}

bool PassWrites::readGathered(VolumeState& state, const DirectoryExtent& extent) {
  Gathered directory{{extent, {}}, 0, {extent, {}}, {}};
  if (!readDirectory(state.medium, directory.before)) return false;
  directory.beforeEnd = std::min(endMarkSlot(directory.before.bytes), extent.slots);
  directory.now.bytes = directory.before.bytes;
  deleteOrphans(state, directory.now);
  directories.push_back(std::move(directory));
  return true;
}

bool PassWrites::read(VolumeState& state, Directory& directory) {
  uint32_t first = directory.extent.firstCluster;
  if (!gathered(first) && !readGathered(state, directory.extent)) return false;
  Gathered& in = *gathered(first);
  // A directory that grew: its new clusters went out as zeros before the chain reaches them.
  if (directory.extent.bytes() > in.now.bytes.size()) {
    in.before.extent = directory.extent;
    in.now.extent = directory.extent;
    in.before.bytes.resize(static_cast<size_t>(directory.extent.bytes()), 0);
    in.now.bytes.resize(static_cast<size_t>(directory.extent.bytes()), 0);
  }
  directory.bytes = in.now.bytes;
  return true;
}

void PassWrites::folderMade(const Directory& fresh) {
  Gathered directory{fresh, 0, fresh, {}, true};
  directory.beforeEnd = std::min(endMarkSlot(fresh.bytes), fresh.extent.slots);
  directories.push_back(std::move(directory));
}

bool PassWrites::writeSlots(VolumeState& state, const Directory& directory, uint32_t first,
                            uint32_t count) {
  Gathered* into = gathered(directory.extent.firstCluster);
  if (!into) return false;
  const uint32_t sectorBytes = state.layout.bytesPerSector;
  size_t from = size_t{first} * dirEntryBytes / sectorBytes * sectorBytes;
  size_t to = (size_t{first + count - 1} * dirEntryBytes / sectorBytes + 1) * sectorBytes;
  std::copy(directory.bytes.begin() + static_cast<std::ptrdiff_t>(from),
            directory.bytes.begin() + static_cast<std::ptrdiff_t>(to),
            into->now.bytes.begin() + static_cast<std::ptrdiff_t>(from));
  return true;
}

bool PassWrites::freeOnDisk(const VolumeState& state, const Directory& directory,
                            uint32_t slot) const {
  // A slot the pass freed is still a file's on the disk until the commit; an orphaned part's
  // belongs to no file.
  const Gathered* on = gathered(directory.extent.firstCluster);
  if (!on || slot >= on->beforeEnd || on->before.entry(slot)[0] == entryDeleted) return true;
  const std::vector<uint32_t>& orphans = orphansOf(state, directory.extent.firstCluster);
  return std::binary_search(orphans.begin(), orphans.end(), slot);
}

void PassWrites::created(const Directory& directory, uint32_t first, uint32_t count) {
  if (Gathered* in = gathered(directory.extent.firstCluster)) {
    in->changes.push_back({first, count, true});
  }
}

FatError PassWrites::removed(VolumeState& state, const Directory& directory, uint32_t first,
                             uint32_t slot, uint16_t chain) {
  Gathered* in = gathered(directory.extent.firstCluster);
  if (!in) return FatError::ioError;
  // A file of this pass has never been on the disk: its chain is free at once, its slots free
  // for the pass. Any other leaves the disk with the commit.
  auto created =
      std::find_if(in->changes.begin(), in->changes.end(), [&](const DirectoryChange& change) {
        return change.created && change.first + change.count - 1 == slot;
      });
  if (created != in->changes.end()) {
    in->changes.erase(created);
    freeChain(state, chain);
  } else {
    in->changes.push_back({first, slot - first + 1, false});
    if (state.fat.isCluster(chain)) chainsToFree.push_back(chain);
  }
  bool written = writeSlots(state, directory, first, slot - first + 1);
  // A removed sub-directory's own entries need not go out: its clusters are free once its
  // entry is gone.
  std::erase_if(directories, [&](const Gathered& gone) {
    return chain != 0 && gone.now.extent.firstCluster == chain;
  });
  return written ? FatError::none : FatError::ioError;
}

bool PassWrites::writeData(VolumeState&, uint64_t offset, const uint8_t* bytes, size_t count) {
  dataUnsynced = true;
  return data.write(offset, bytes, count);
}

void PassWrites::clusterTaken(uint32_t cluster) {
  lastUsedCluster = std::max(lastUsedCluster, cluster);
}

FatError PassWrites::storeChain(VolumeState& state, const FatFile& file) {
  // The chain stays in memory for the commit; the slack of the last cluster goes out with the
  // data, so that the next file's cluster follows in the same write.
  const uint32_t clusterBytes = state.layout.clusterBytes();
  if (file.size % clusterBytes == 0) return FatError::none;
  uint64_t cluster = clusterOffset(state.layout, file.cluster);
  return data.pad(cluster + file.size % clusterBytes, cluster + clusterBytes) ? FatError::none
                                                                              : FatError::ioError;
}

bool PassWrites::beforeRead(VolumeState& state) {
  if (!data.flush()) return false;
  if (dataUnsynced) {
    if (!state.medium.sync()) return false;
    dataUnsynced = false;
  }
  return true;
}

uint64_t PassWrites::readAlongEnd(const VolumeState& state) const {
  return clusterOffset(state.layout, lastUsedCluster + 1);
}

bool PassWrites::writeSteps(VolumeState& state, const Gathered& directory) {
  const uint32_t sectorBytes = state.layout.bytesPerSector;
  const std::vector<uint8_t>* onDisk = &directory.before.bytes;
  Directory step{directory.now.extent, {}};
  for (std::vector<uint8_t>& image : directorySteps(directory.before.bytes, directory.now.bytes,
                                                    directory.changes, sectorBytes)) {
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
    step.bytes = std::move(image);
    if (!writeDirectoryBytes(state.medium, step, first, end) || !state.medium.sync()) {
      return false;
    }
    image = std::move(step.bytes);
    onDisk = &image;
  }
  return true;
}

FatError PassWrites::commit(VolumeState& state) {
  auto failed = [&state] {
    state.fatWriteFailed = true;
    return FatError::ioError;
  };
  if (!beforeRead(state)) return failed();
  // The new chains and the repair's freed clusters, both copies; the chains of deleted files
  // stay in use until their entries are gone from the disk.
  if (state.fat.pending() && (!flushFat(state) || !state.medium.sync())) return failed();
  // A sub-directory goes out before the directory that holds its entry: the later a directory
  // came into the pass, the earlier.
  for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory) {
    if (!writeSteps(state, *directory)) return failed();
  }
  // The directories the pass made read back from the disk, as the verify pass reads the data:
  // a commit that reports success put them there as the pass made them.
  for (const Gathered& directory : directories) {
    if (!directory.made) continue;
    Directory onDisk{directory.now.extent, {}};
    if (!readDirectoryStable(state.medium, onDisk) || onDisk.bytes != directory.now.bytes) {
      return failed();
    }
  }
  for (uint32_t chain : chainsToFree) freeChain(state, chain);
  if (state.fat.pending() && (!flushFat(state) || !state.medium.sync())) return failed();
  repairWritten(state);
  return FatError::none;
}
