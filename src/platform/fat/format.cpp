/*
 * Builds blank FAT12 floppy images in memory from a fixed table of geometries. A caller looks up a
 * row by its size in kilobytes and passes it to the image builder, which derives the sector count
 * from it. The image starts as zeros, so only the boot sector and the first three bytes of each
 * FAT are filled in.
 */
#include "platform/fat/format.h"

#include <algorithm>
#include <cstring>

#include "platform/fat/on_disk.h"

namespace {

constexpr uint16_t sectorBytes = 512;

// What runs when the disk is booted: INT 18h (no bootable disk), then halt.
constexpr uint8_t bootCode[] = {0xCD, 0x18, 0xF4, 0xEB, 0xFD};

}  // namespace

const std::vector<FloppyFormat>& standardFloppyFormats() {
  static const std::vector<FloppyFormat> formats = {
      {160, 40, 1, 8, 1, 64, 0xFE, 1},     {180, 40, 1, 9, 1, 64, 0xFC, 2},
      {320, 40, 2, 8, 2, 112, 0xFF, 1},    {360, 40, 2, 9, 2, 112, 0xFD, 2},
      {720, 80, 2, 9, 2, 112, 0xF9, 3},    {1200, 80, 2, 15, 1, 224, 0xF9, 7},
      {1440, 80, 2, 18, 1, 224, 0xF0, 9},  {2880, 80, 2, 36, 2, 240, 0xF0, 9},
  };
  return formats;
}

// A size that no row has exactly, such as 1000, gives an empty result.
std::optional<FloppyFormat> floppyFormat(uint32_t kilobytes) {
  for (const FloppyFormat& format : standardFloppyFormats()) {
    if (format.kilobytes == kilobytes) return format;
  }
  return std::nullopt;
}

std::vector<uint8_t> blankFloppyImage(const FloppyFormat& format, uint32_t serialNumber) {
  // For the 1440 row this is 80 * 2 * 18 = 2880 sectors, or 1,474,560 bytes.
  uint32_t totalSectors = uint32_t{format.cylinders} * format.heads * format.sectorsPerTrack;
  std::vector<uint8_t> image(size_t{totalSectors} * sectorBytes, 0);
  uint8_t* boot = image.data();
  boot[0] = 0xEB;  // jump over the parameter block to the boot code
  // The displacement counts from the end of the two-byte jump: 2 + 3Ch = 3Eh, which is bsBootCode.
  boot[1] = 0x3C;
  boot[2] = 0x90;
  std::memcpy(boot + bsOemName, "DISKCRAM", 8);
  storeWord(boot + bpbBytesPerSector, sectorBytes);
  boot[bpbSectorsPerCluster] = format.sectorsPerCluster;
  storeWord(boot + bpbReservedSectors, 1);  // the boot sector
  boot[bpbFatCount] = 2;
  storeWord(boot + bpbRootEntries, format.rootEntries);
  // The largest standard format has 5760 sectors, so its count fits in 16 bits.
  storeWord(boot + bpbTotalSectors16, static_cast<uint16_t>(totalSectors));
  boot[bpbMediaByte] = format.mediaByte;
  storeWord(boot + bpbSectorsPerFat, format.sectorsPerFat);
  storeWord(boot + bpbSectorsPerTrack, format.sectorsPerTrack);
  storeWord(boot + bpbHeads, format.heads);
  storeDword(boot + bpbHiddenSectors, 0);
  storeDword(boot + bpbTotalSectors32, 0);  // unused: the 16-bit count holds it
  boot[bsDriveNumber] = 0x00;               // BIOS drive: the first floppy
  boot[bsBootSignature] = extendedBootSignature;
  storeDword(boot + bsVolumeId, serialNumber);
  std::memcpy(boot + bsVolumeLabel, "NO NAME    ", 11);
  std::memcpy(boot + bsFileSystemType, "FAT12   ", 8);
  std::copy(std::begin(bootCode), std::end(bootCode), boot + bsBootCode);
  boot[bsSignature] = 0x55;
  boot[bsSignature + 1] = 0xAA;
  for (uint32_t copy = 0; copy < 2; ++copy) {
    // The second FAT follows the first directly: with 9 sectors per FAT the copies start at
    // sectors 1 and 10.
    uint8_t* fat = image.data() + (1 + size_t{copy} * format.sectorsPerFat) * sectorBytes;
    fat[0] = format.mediaByte;  // entries 0 and 1: the media byte, then all ones
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return image;
}
