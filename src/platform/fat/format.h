#pragma once
// Blank standard floppies, with the values mformat writes: boot sector with a truthful geometry
// and 55AAh, both FATs, an empty root directory, zeroed data.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct FloppyFormat {
  uint32_t kilobytes = 0;
  uint16_t cylinders = 0;
  uint8_t heads = 0;
  uint8_t sectorsPerTrack = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t rootEntries = 0;
  uint8_t mediaByte = 0;
  uint16_t sectorsPerFat = 0;
};

// 160K 180K 320K 360K 720K 1.2M 1.44M 2.88M.
const std::vector<FloppyFormat>& standardFloppyFormats();
std::optional<FloppyFormat> floppyFormat(uint32_t kilobytes);

// The whole image of a blank disk of that format.
std::vector<uint8_t> blankFloppyImage(const FloppyFormat& format, uint32_t serialNumber);
