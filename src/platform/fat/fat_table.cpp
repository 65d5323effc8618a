/*
 * Keeps the FAT as raw bytes and decodes or patches 12- and 16-bit entries in place, so memory and
 * disk share one layout. Loading fixes the geometry that later offsets are computed from; setting
 * an entry edits the bytes and flags the sectors touched, and flushing sends those out and drops
 * the flags. Whole-table scans skip uninteresting blocks or read the bytes directly, while single
 * lookups and chain steps go through the range-checked getter. The second copy serves only for
 * comparison and is given up once a flush has written.
 */
#include "platform/fat/fat_table.h"

#include <algorithm>
#include <cstring>

std::optional<FatTable> FatTable::load(Medium& medium, const VolumeLayout& layout) {
  FatTable table;
  table.bytesPerSector = layout.bytesPerSector;
  table.copies = layout.fatCount;
  table.bits = layout.fatBits;
  table.limit = layout.clusterCount + 2;
  table.firstFatOffset = uint64_t{layout.reservedSectors} * layout.bytesPerSector;
  table.copyBytes = uint64_t{layout.sectorsPerFat} * layout.bytesPerSector;
  // Entries 0 and 1 take space too, so the size comes from `limit`, not the cluster count. With
  // 2847 clusters of 12 bits, 2849 entries need 4274 bytes, which is 9 sectors of 512.
  uint64_t entryBytes = (uint64_t{table.limit} * table.bits + 7) / 8;
  uint64_t sectors = (entryBytes + layout.bytesPerSector - 1) / layout.bytesPerSector;
  table.bytes.resize(sectors * layout.bytesPerSector);
  table.changed.assign(sectors, false);
  if (!medium.read(table.firstFatOffset, table.bytes.data(), table.bytes.size())) {
    return std::nullopt;
  }
  if (table.copies > 1) {
    table.otherCopy.resize(table.bytes.size());
    if (!medium.read(table.firstFatOffset + table.copyBytes, table.otherCopy.data(),
                     table.otherCopy.size())) {
      return std::nullopt;
    }
  }
  return table;
}

namespace {

// The entry of `cluster` in the bytes of one copy; the caller keeps it within them.
uint32_t entryIn(const uint8_t* bytes, uint8_t bits, uint32_t cluster) {
  // A 12-bit entry starts at byte 1.5 times its number, rounded down: cluster 3 starts at byte 4
  // and takes the upper 12 bits of bytes 4 and 5, cluster 2 the lower 12 of bytes 3 and 4.
  size_t at = bits == 16 ? size_t{cluster} * 2 : size_t{cluster} + cluster / 2;
  uint32_t pair = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8;
  if (bits == 16) return pair;
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

constexpr size_t blockBytes = 64;

// Visits in order the clusters from 2 to `end` whose entries touch a block of 64 bytes that
// `interesting(offset, length)` picks: a FAT is mostly free, and its copies mostly equal.
template <typename Interesting, typename Visit>
void visitBlocks(size_t size, uint8_t bits, uint32_t end, Interesting interesting, Visit visit) {
  // A FAT12 entry can straddle two blocks: cluster 42 lies in bytes 63 and 64. Both blocks list
  // it, and this keeps it from being visited twice when both are picked.
  uint32_t next = 2;  // the first cluster not visited yet
  for (size_t block = 0; block < size && next < end; block += blockBytes) {
    size_t length = std::min(blockBytes, size - block);
    if (!interesting(block, length)) continue;
    // The first cluster whose entry may touch the block, and one past the last.
    size_t first = bits == 16 ? block / 2 : block * 2 / 3;
    size_t last = bits == 16 ? (block + length + 1) / 2 : (block + length) * 2 / 3 + 1;
    for (uint32_t cluster = std::max<uint32_t>(next, static_cast<uint32_t>(first));
         cluster < end && cluster < last; ++cluster) {
      visit(cluster);
      next = cluster + 1;
    }
  }
}

}  // namespace

// One past the last cluster whose entry the loaded sectors hold whole.
uint32_t FatTable::entriesEnd() const {
  // Rounding down drops a FAT12 entry cut off by the end of the bytes: 512 bytes hold 341 whole
  // entries, 0 to 340, as entry 341 would need byte 512.
  size_t whole = bits == 16 ? bytes.size() / 2 : bytes.size() * 2 / 3;
  return static_cast<uint32_t>(std::min<size_t>(limit, whole));
}

std::vector<CopyDifference> FatTable::copyDifferences() const {
  std::vector<CopyDifference> differences;
  if (otherCopy.empty()) return differences;
  visitBlocks(
      bytes.size(), bits, entriesEnd(),
      [this](size_t at, size_t length) {
        return std::memcmp(bytes.data() + at, otherCopy.data() + at, length) != 0;
      },
      [&](uint32_t cluster) {
        uint32_t first = entryIn(bytes.data(), bits, cluster);
        uint32_t other = entryIn(otherCopy.data(), bits, cluster);
        // A differing block also brings in clusters whose own entries agree, so each pair is
        // compared again by value.
        if (first != other) differences.push_back({cluster, first, other});
      });
  return differences;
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
  // Entries 0 and 1 are refused here, so they keep what was loaded.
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
  // The neighbouring entry shares one byte, and its half must survive. Setting cluster 3 to ABCh
  // puts Ch in the high half of byte 4 and ABh in byte 5; setting cluster 2 puts BCh in byte 3 and
  // Ah in the low half of byte 4.
  if (cluster & 1) {
    bytes[at] = static_cast<uint8_t>((bytes[at] & 0x0F) | (value << 4 & 0xF0));
    bytes[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>((bytes[at + 1] & 0xF0) | (value >> 8));
  }
  markSector(static_cast<uint32_t>(at));
  // The second byte may belong to the next sector: with 512-byte sectors, cluster 341 occupies
  // bytes 511 and 512.
  markSector(static_cast<uint32_t>(at + 1));
  return true;
}

ChainStep FatTable::step(uint32_t cluster, uint32_t& next) const {
  // `get` alone would also read entries 0 and 1, so the number is checked first. `next` is written
  // only when another cluster follows, and a chain that loops is not noticed here.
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
    // The last pair may be half a pair: its odd entry can lie outside the volume, or its third
    // byte past the loaded bytes.
    if (cluster + 1 < end) count += ((three[1] & 0xF0) | three[2]) == 0;
  }
  return count;
}

std::vector<uint32_t> FatTable::usedClusters() const {
  std::vector<uint32_t> used;
  visitBlocks(
      bytes.size(), bits, entriesEnd(),
      [this](size_t at, size_t length) {
        static constexpr uint8_t zeros[blockBytes] = {};
        return std::memcmp(bytes.data() + at, zeros, length) != 0;
      },
      [&](uint32_t cluster) {
        uint32_t value = entryIn(bytes.data(), bits, cluster);
        if (value != 0 && !isBadMark(value)) used.push_back(cluster);
      });
  return used;
}

uint32_t FatTable::lastNotFree() const {
  // The test sees the value before the decrement, so the loop runs from the last entry down to 2.
  // Bad clusters count as not free.
  for (uint32_t cluster = entriesEnd(); cluster-- > 2;) {
    if (entryIn(bytes.data(), bits, cluster) != 0) return cluster;
  }
  return 0;
}

std::optional<uint32_t> FatTable::findFree(uint32_t from) const {
  if (!isCluster(from)) from = 2;
  for (uint32_t cluster = from; cluster < limit; ++cluster) {
    // An empty result never equals 0, so an unreadable entry is not taken for free. Nothing is
    // reserved: the same cluster is found again until its entry is set.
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
  auto first = std::find(changed.begin(), changed.end(), true);
  if (first == changed.end()) return true;
  size_t firstSector = static_cast<size_t>(first - changed.begin());
  size_t lastSector = changed.size() - 1 -
                      static_cast<size_t>(std::find(changed.rbegin(), changed.rend(), true) -
                                          changed.rbegin());
  uint64_t start = firstFatOffset + firstSector * bytesPerSector;
  // If only sector 3 changed, with two copies 9 sectors apart, the span runs from sector 3 of the
  // first to sector 3 of the second, 10 sectors in all.
  uint64_t end = firstFatOffset + (copies - 1) * copyBytes + (lastSector + 1) * bytesPerSector;
  std::vector<uint8_t> span(static_cast<size_t>(end - start));
  // Sectors of a copy past the entries it holds are not in memory: they go out as they stand.
  bool gaps = copies > 1 && copyBytes > bytes.size();
  // Without this read the gap sectors would be written as zeros. Failing here or at the write
  // leaves the flags set, so a later flush tries again.
  if (gaps && !medium.read(start, span.data(), span.size())) return false;
  for (uint8_t copy = 0; copy < copies; ++copy) {
    uint64_t base = firstFatOffset + copy * copyBytes;
    for (size_t sector = 0; sector < changed.size(); ++sector) {
      uint64_t at = base + sector * bytesPerSector;
      if (at < start || at >= end) continue;
      // Unchanged sectors inside the span are filled too, so there the second copy takes the first
      // one's bytes even where they differed.
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(sector * bytesPerSector),
                  bytesPerSector, span.begin() + static_cast<std::ptrdiff_t>(at - start));
    }
  }
  if (!medium.write(start, span.data(), span.size())) return false;
  changed.assign(changed.size(), false);
  // The bytes kept for comparison no longer match the disk; from here on `copyDifferences` reports
  // none.
  otherCopy.clear();
  return true;
}

