/*
 * Reads the parameter block field by field, refuses at the first value that does not hold, and
 * computes where each area of the volume starts. The order matters: the divisions rely on sector
 * and cluster sizes that earlier checks have shown to be nonzero. A refusal still carries the
 * fields read so far.
 */
#include "platform/fat/boot_sector.h"

#include "platform/fat/directory.h"
#include "platform/fat/on_disk.h"

namespace {

// value - 1 flips the lowest set bit and those below it, so the AND is 0 only when a single bit
// was set.
bool powerOfTwo(uint32_t value) { return value && (value & (value - 1)) == 0; }

}  // namespace

LayoutCheck checkBootSector(const uint8_t* boot, size_t count, uint64_t mediumBytes) {
  LayoutCheck check;
  VolumeLayout& v = check.layout;
  auto refuse = [&check](MountError error) {
    check.error = error;
    return check;
  };
  // Ahead of all loads, which reach no further than the block's end.
  if (count < bpbEnd) return refuse(MountError::unreadable);

  v.bytesPerSector = loadWord(boot + bpbBytesPerSector);
  if (!powerOfTwo(v.bytesPerSector) || v.bytesPerSector < 128 || v.bytesPerSector > 4096) {
    return refuse(MountError::bytesPerSector);
  }
  v.sectorsPerCluster = boot[bpbSectorsPerCluster];
  if (!powerOfTwo(v.sectorsPerCluster)) return refuse(MountError::sectorsPerCluster);
  v.reservedSectors = loadWord(boot + bpbReservedSectors);
  if (v.reservedSectors == 0) return refuse(MountError::reservedSectors);
  v.fatCount = boot[bpbFatCount];
  if (v.fatCount != 1 && v.fatCount != 2) return refuse(MountError::fatCount);
  v.rootEntries = loadWord(boot + bpbRootEntries);
  if (v.rootEntries == 0) return refuse(MountError::rootEntries);
  v.mediaByte = boot[bpbMediaByte];
  v.sectorsPerTrack = loadWord(boot + bpbSectorsPerTrack);
  v.sectorsPerFat = loadWord(boot + bpbSectorsPerFat);
  if (v.sectorsPerFat == 0) return refuse(MountError::fat32);
  uint16_t smallTotal = loadWord(boot + bpbTotalSectors16);
  // The 32-bit count matters only where the 16-bit one is 0.
  v.totalSectors = smallTotal ? smallTotal : loadDword(boot + bpbTotalSectors32);

  // With 1 reserved sector and 2 FATs of 9 sectors, the root starts at sector 19.
  v.rootSector = v.reservedSectors + uint32_t{v.fatCount} * v.sectorsPerFat;
  // A last sector the entries only part fill belongs to the root all the same: the data
  // clusters start after it, where mkfs.fat, fsck.fat and the FAT format put them.
  v.rootSectors = (uint32_t{v.rootEntries} * dirEntryBytes + v.bytesPerSector - 1) / v.bytesPerSector;
  v.dataSector = v.rootSector + v.rootSectors;
  // Also keeps the subtraction below from wrapping.
  if (v.totalSectors <= v.dataSector) return refuse(MountError::totalSectors);
  v.clusterCount = (v.totalSectors - v.dataSector) / v.sectorsPerCluster;
  if (v.clusterCount == 0) return refuse(MountError::totalSectors);
  // Multiplied in 64 bits, as the product can exceed 32.
  if (uint64_t{v.totalSectors} * v.bytesPerSector > mediumBytes) {
    return refuse(MountError::beyondMedium);
  }
  if (v.clusterCount >= fat32MinClusters) return refuse(MountError::tooManyClusters);
  v.fatBits = v.clusterCount < fat16MinClusters ? 12 : 16;
  // A FAT of 9 sectors of 512 bytes holds 36864 bits, or 3072 entries of 12 bits.
  uint64_t fatEntries = uint64_t{v.sectorsPerFat} * v.bytesPerSector * 8 / v.fatBits;
  // The 2 are the entries before cluster 2, which stand for no data: 2847 clusters need 2849
  // entries.
  if (fatEntries < uint64_t{v.clusterCount} + 2) return refuse(MountError::fatTooSmall);
  return check;
}
