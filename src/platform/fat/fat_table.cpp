#include "platform/fat/fat_table.h"

#include <algorithm>

std::optional<FatTable> FatTable::load(Medium& medium, const VolumeLayout& layout) {
  FatTable table;
  table.bytesPerSector = layout.bytesPerSector;
  table.copies = layout.fatCount;
  table.bits = layout.fatBits;
  table.limit = layout.clusterCount + 2;
  table.firstFatOffset = uint64_t{layout.reservedSectors} * layout.bytesPerSector;
  table.copyBytes = uint64_t{layout.sectorsPerFat} * layout.bytesPerSector;
  uint64_t entryBytes = (uint64_t{table.limit} * table.bits + 7) / 8;
  uint64_t sectors = (entryBytes + layout.bytesPerSector - 1) / layout.bytesPerSector;
  table.bytes.resize(sectors * layout.bytesPerSector);
  table.changed.assign(sectors, false);
  if (!medium.read(table.firstFatOffset, table.bytes.data(), table.bytes.size())) {
    return std::nullopt;
  }
  return table;
}

bool FatTable::isEndOfChain(uint32_t value) const {
  return bits == 12 ? value >= 0xFF8 && value <= 0xFFF : value >= 0xFFF8 && value <= 0xFFFF;
}

std::optional<uint32_t> FatTable::get(uint32_t cluster) const {
  if (cluster >= limit) return std::nullopt;
  if (bits == 16) {
    size_t at = size_t{cluster} * 2;
    if (at + 1 >= bytes.size()) return std::nullopt;
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8;
  }
  size_t at = size_t{cluster} + cluster / 2;
  if (at + 1 >= bytes.size()) return std::nullopt;
  uint32_t pair = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8;
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

bool FatTable::set(uint32_t cluster, uint32_t value) {
  if (!isCluster(cluster)) return false;
  if (bits == 16) {
    size_t at = size_t{cluster} * 2;
    if (at + 1 >= bytes.size()) return false;
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    markSector(static_cast<uint32_t>(at));
    markSector(static_cast<uint32_t>(at + 1));
    return true;
  }
  size_t at = size_t{cluster} + cluster / 2;
  if (at + 1 >= bytes.size()) return false;
  value &= 0xFFF;
  if (cluster & 1) {
    bytes[at] = static_cast<uint8_t>((bytes[at] & 0x0F) | (value << 4 & 0xF0));
    bytes[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>((bytes[at + 1] & 0xF0) | (value >> 8));
  }
  markSector(static_cast<uint32_t>(at));
  markSector(static_cast<uint32_t>(at + 1));
  return true;
}

ChainStep FatTable::step(uint32_t cluster, uint32_t& next) const {
  std::optional<uint32_t> value = isCluster(cluster) ? get(cluster) : std::nullopt;
  if (!value) return ChainStep::broken;
  if (isEndOfChain(*value)) return ChainStep::end;
  if (!isCluster(*value)) return ChainStep::broken;
  next = *value;
  return ChainStep::next;
}

// Straight over the bytes, two FAT12 entries in each three: every disk check counts them all.
uint32_t FatTable::freeCount() const {
  uint32_t count = 0;
  const uint8_t* entries = bytes.data();
  if (bits == 16) {
    size_t end = std::min<size_t>(limit, bytes.size() / 2);
    for (size_t cluster = 2; cluster < end; ++cluster) {
      count += (entries[cluster * 2] | entries[cluster * 2 + 1]) == 0;
    }
    return count;
  }
  // Entries 2k and 2k+1 share the bytes 3k to 3k+2.
  size_t end = std::min<size_t>(limit, bytes.size() * 2 / 3);
  for (size_t cluster = 2; cluster < end; cluster += 2) {
    const uint8_t* three = entries + cluster / 2 * 3;
    count += (three[0] | (three[1] & 0x0F)) == 0;
    if (cluster + 1 < end) count += ((three[1] & 0xF0) | three[2]) == 0;
  }
  return count;
}

std::optional<uint32_t> FatTable::findFree(uint32_t from) const {
  if (!isCluster(from)) from = 2;
  for (uint32_t cluster = from; cluster < limit; ++cluster) {
    if (get(cluster) == 0u) return cluster;
  }
  for (uint32_t cluster = 2; cluster < from; ++cluster) {
    if (get(cluster) == 0u) return cluster;
  }
  return std::nullopt;
}

void FatTable::markSector(uint32_t byteOffset) { changed[byteOffset / bytesPerSector] = true; }

bool FatTable::pending() const {
  return std::find(changed.begin(), changed.end(), true) != changed.end();
}

bool FatTable::flush(Medium& medium) {
  for (uint8_t copy = 0; copy < copies; ++copy) {
    uint64_t base = firstFatOffset + copy * copyBytes;
    size_t sector = 0;
    while (sector < changed.size()) {
      if (!changed[sector]) {
        ++sector;
        continue;
      }
      size_t run = sector;
      while (run < changed.size() && changed[run]) ++run;
      size_t offset = sector * bytesPerSector;
      if (!medium.write(base + offset, bytes.data() + offset, (run - sector) * bytesPerSector)) {
        return false;
      }
      sector = run;
    }
  }
  changed.assign(changed.size(), false);
  return true;
}

void FatTable::refresh(uint32_t fatSector, const uint8_t* sector) {
  if (fatSector >= changed.size()) return;
  size_t offset = size_t{fatSector} * bytesPerSector;
  std::copy(sector, sector + bytesPerSector, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}
