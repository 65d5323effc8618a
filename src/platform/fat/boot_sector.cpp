#include "platform/fat/boot_sector.h"

namespace {

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t dword(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool powerOfTwo(uint32_t value) { return value && (value & (value - 1)) == 0; }

// The parameter block ends with the 32-bit sector count at 20h.
constexpr size_t parameterBlockEnd = 0x24;

}  // namespace

const char* mountErrorText(MountError error) {
  switch (error) {
    case MountError::none: return "mounted";
    case MountError::unreadable: return "boot sector unreadable";
    case MountError::bytesPerSector: return "bytes per sector not a power of two from 128 to 4096";
    case MountError::sectorsPerCluster: return "sectors per cluster not a power of two";
    case MountError::reservedSectors: return "no reserved sector for the boot sector";
    case MountError::fatCount: return "number of FATs not 1 or 2";
    case MountError::rootEntries: return "no root directory entries";
    case MountError::fat32: return "FAT32 volume";
    case MountError::totalSectors: return "no sectors left for data clusters";
    case MountError::beyondMedium: return "volume larger than the medium";
    case MountError::tooManyClusters: return "too many clusters for FAT16";
    case MountError::fatTooSmall: return "FAT too small for the clusters";
  }
  return "unknown";
}

LayoutCheck checkBootSector(const uint8_t* boot, size_t count, uint64_t mediumBytes) {
  LayoutCheck check;
  VolumeLayout& v = check.layout;
  auto refuse = [&check](MountError error) {
    check.error = error;
    return check;
  };
  if (count < parameterBlockEnd) return refuse(MountError::unreadable);

  v.bytesPerSector = word(boot + 0x0B);
  if (!powerOfTwo(v.bytesPerSector) || v.bytesPerSector < 128 || v.bytesPerSector > 4096) {
    return refuse(MountError::bytesPerSector);
  }
  v.sectorsPerCluster = boot[0x0D];
  if (!powerOfTwo(v.sectorsPerCluster)) return refuse(MountError::sectorsPerCluster);
  v.reservedSectors = word(boot + 0x0E);
  if (v.reservedSectors == 0) return refuse(MountError::reservedSectors);
  v.fatCount = boot[0x10];
  if (v.fatCount != 1 && v.fatCount != 2) return refuse(MountError::fatCount);
  v.rootEntries = word(boot + 0x11);
  if (v.rootEntries == 0) return refuse(MountError::rootEntries);
  v.mediaByte = boot[0x15];
  v.sectorsPerFat = word(boot + 0x16);
  if (v.sectorsPerFat == 0) return refuse(MountError::fat32);
  uint16_t smallTotal = word(boot + 0x13);
  v.totalSectors = smallTotal ? smallTotal : dword(boot + 0x20);

  v.rootSector = v.reservedSectors + uint32_t{v.fatCount} * v.sectorsPerFat;
  // A last sector the entries only part fill belongs to the root all the same: the data
  // clusters start after it, where mkfs.fat, fsck.fat and the FAT format put them.
  v.rootSectors = (uint32_t{v.rootEntries} * 32 + v.bytesPerSector - 1) / v.bytesPerSector;
  v.dataSector = v.rootSector + v.rootSectors;
  if (v.totalSectors <= v.dataSector) return refuse(MountError::totalSectors);
  v.clusterCount = (v.totalSectors - v.dataSector) / v.sectorsPerCluster;
  if (v.clusterCount == 0) return refuse(MountError::totalSectors);
  if (uint64_t{v.totalSectors} * v.bytesPerSector > mediumBytes) {
    return refuse(MountError::beyondMedium);
  }
  if (v.clusterCount >= fat32MinClusters) return refuse(MountError::tooManyClusters);
  v.fatBits = v.clusterCount < fat16MinClusters ? 12 : 16;
  uint64_t fatEntries = uint64_t{v.sectorsPerFat} * v.bytesPerSector * 8 / v.fatBits;
  if (fatEntries < uint64_t{v.clusterCount} + 2) return refuse(MountError::fatTooSmall);
  return check;
}
