/*
 * Maps mount errors and kinds of chain damage to fixed phrases through two independent switches
 * that share no state. The phrases are string literals, so callers may keep the pointers and must
 * not free them.
 */
#include "support/fat_texts.h"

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
  // Reached only by a value with no case above. As the switch has no default, a compiler that
  // warns about unhandled enumerators can point out one added later.
  return "unknown";
}

const char* chainDamageText(ChainDamage damage) {
  switch (damage) {
    // Success has a phrase too, so a message printed when damage was expected but not found still
    // reads sensibly.
    case ChainDamage::none: return "chains sound";
    case ChainDamage::startOutOfRange: return "first cluster outside the volume";
    case ChainDamage::brokenLink: return "chain runs into a free, bad or reserved entry";
    case ChainDamage::loop: return "chain loops";
    case ChainDamage::crossLink: return "cluster in two chains";
    case ChainDamage::shorterThanSize: return "chain shorter than the file's size";
    case ChainDamage::unreadable: return "directory unreadable";
    case ChainDamage::copiesDiffer: return "FAT copies differ";
  }
  return "unknown";
}
