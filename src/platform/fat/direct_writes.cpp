#include "platform/fat/direct_writes.h"

#include <algorithm>
#include <cstring>

bool writeDirectorySlots(Medium& medium, const Directory& directory, uint32_t sectorBytes,
                         uint32_t first, uint32_t count) {
  uint64_t from = uint64_t{first} * dirEntryBytes / sectorBytes * sectorBytes;
  uint64_t to = (uint64_t{first + count - 1} * dirEntryBytes / sectorBytes + 1) * sectorBytes;
  return writeDirectoryBytes(medium, directory, from, to);
}

FatError DirectWrites::prepare(VolumeState& state) {
  // The repair goes first: the FAT, then each directory's parts, each synced. Freeing what no
  // entry reaches is safe in any order.
  if (!state.repairToWrite) return FatError::none;
  bool written = !state.fat.pending() || (flushFat(state) && state.medium.sync());
  for (const auto& [firstCluster, slots] : state.orphanSlots) {
    std::optional<DirectoryExtent> extent = extentOf(state, firstCluster);
    if (!written || slots.empty()) continue;
    Directory directory{extent.value_or(DirectoryExtent{}), {}};
    written = extent && read(state, directory) &&
              writeSlots(state, directory, slots.front(), slots.back() - slots.front() + 1) &&
              state.medium.sync();
  }
  if (!written) {
    state.fatWriteFailed = true;
    return FatError::ioError;
  }
  repairWritten(state);
  return FatError::none;
}

bool DirectWrites::read(VolumeState& state, Directory& directory) {
  return readDiskDirectory(state, directory);
}

bool DirectWrites::writeSlots(VolumeState& state, const Directory& directory, uint32_t first,
                              uint32_t count) {
  return writeDirectorySlots(state.medium, directory, state.layout.bytesPerSector, first, count);
}

FatError DirectWrites::removed(VolumeState& state, const Directory& directory, uint32_t first,
                               uint32_t slot, uint16_t chain) {
  // The short entry's sector goes first, and a sync, so that no file is ever left without its
  // long name: a cut leaves at worst parts that no reader shows.
  const uint32_t perSector = state.layout.bytesPerSector / dirEntryBytes;
  uint32_t entrySector = slot / perSector;
  uint32_t from = std::max(first, entrySector * perSector);
  if (!writeSlots(state, directory, from, slot - from + 1)) return FatError::ioError;
  if (first / perSector < entrySector &&
      (!state.medium.sync() ||
       !writeSlots(state, directory, first, entrySector * perSector - first))) {
    return FatError::ioError;
  }
  // The entry lets go of its chain on the disk before the chain is freed there.
  if (state.fat.isCluster(chain) && !state.medium.sync()) return FatError::ioError;
  freeChain(state, chain);
  return flushFat(state) ? FatError::none : FatError::ioError;
}

// Moves bytes at any offset with whole-sector transfers, going through one sector of scratch
// for a partial sector at either end.
bool DirectWrites::writeData(VolumeState& state, uint64_t offset, const uint8_t* bytes,
                             size_t count) {
  const uint32_t sectorBytes = state.layout.bytesPerSector;
  while (count) {
    size_t within = static_cast<size_t>(offset % sectorBytes);
    if (within == 0 && count >= sectorBytes) {
      size_t whole = count / sectorBytes * sectorBytes;
      if (!state.medium.write(offset, bytes, whole)) return false;
      offset += whole;
      bytes += whole;
      count -= whole;
      continue;
    }
    size_t part = std::min(count, sectorBytes - within);
    if (!state.medium.read(offset - within, scratch.data(), sectorBytes)) return false;
    std::memcpy(scratch.data() + within, bytes, part);
    if (!state.medium.write(offset - within, scratch.data(), sectorBytes)) return false;
    offset += part;
    bytes += part;
    count -= part;
  }
  return true;
}

FatError DirectWrites::linkBeforeEntries(VolumeState& state) {
  if (!state.medium.sync()) return FatError::ioError;
  if (state.fat.pending() && (!flushFat(state) || !state.medium.sync())) return FatError::ioError;
  return FatError::none;
}

FatError DirectWrites::storeChain(VolumeState& state, const FatFile& file) {
  // The chain after the data written into it, then a sync: no entry can reach the disk before
  // the data and the chain it names.
  bool flushed = state.fat.pending();
  if (flushed && !flushFat(state)) return FatError::ioError;
  if ((flushed || file.firstCluster != 0) && !state.medium.sync()) return FatError::ioError;
  return FatError::none;
}
