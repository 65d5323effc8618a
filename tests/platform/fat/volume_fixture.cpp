#include "platform/fat/volume_fixture.h"

#include <algorithm>
#include <set>

#include "platform/fat/format.h"

namespace {

void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t get16(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8;
}

// The parts of a volume the independent check needs, read straight from the bytes.
struct RawVolume {
  uint32_t bytesPerSector = 0, sectorsPerCluster = 0, fatOffset = 0, rootOffset = 0;
  uint32_t rootEntries = 0, clusterCount = 0, fatBits = 0;

  explicit RawVolume(const std::vector<uint8_t>& bytes) {
    bytesPerSector = get16(bytes, 0x0B);
    sectorsPerCluster = bytes[0x0D];
    uint32_t reserved = get16(bytes, 0x0E), fats = bytes[0x10], spf = get16(bytes, 0x16);
    rootEntries = get16(bytes, 0x11);
    uint32_t total = get16(bytes, 0x13);
    if (total == 0) total = get16(bytes, 0x20) | get16(bytes, 0x22) << 16;
    fatOffset = reserved * bytesPerSector;
    rootOffset = (reserved + fats * spf) * bytesPerSector;
    uint32_t data = reserved + fats * spf + rootEntries * 32 / bytesPerSector;
    clusterCount = (total - data) / sectorsPerCluster;
    fatBits = clusterCount < 4085 ? 12 : 16;
  }

  uint32_t entry(const std::vector<uint8_t>& bytes, uint32_t cluster) const {
    if (fatBits == 16) return get16(bytes, fatOffset + cluster * 2);
    uint32_t pair = get16(bytes, fatOffset + cluster + cluster / 2);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
  }
  bool endMark(uint32_t value) const { return value >= (fatBits == 16 ? 0xFFF8u : 0xFF8u); }
};

}  // namespace

std::vector<uint8_t> blankImage(uint32_t kilobytes) {
  return blankFloppyImage(*floppyFormat(kilobytes), 0x1234ABCD);
}

std::vector<uint8_t> craftImage(const CraftedLayout& layout) {
  std::vector<uint8_t> bytes(size_t{layout.totalSectors} * layout.bytesPerSector, 0);
  bytes[0] = 0xEB;
  bytes[1] = 0x3C;
  bytes[2] = 0x90;
  put16(bytes, 0x0B, layout.bytesPerSector);
  bytes[0x0D] = layout.sectorsPerCluster;
  put16(bytes, 0x0E, layout.reservedSectors);
  bytes[0x10] = layout.fatCount;
  put16(bytes, 0x11, layout.rootEntries);
  if (layout.totalSectors < 0x10000) {
    put16(bytes, 0x13, layout.totalSectors);
  } else {
    put16(bytes, 0x20, layout.totalSectors & 0xFFFF);
    put16(bytes, 0x22, layout.totalSectors >> 16);
  }
  bytes[0x15] = layout.mediaByte;
  put16(bytes, 0x16, layout.sectorsPerFat);
  bytes[510] = 0x55;
  bytes[511] = 0xAA;
  for (uint32_t copy = 0; copy < layout.fatCount; ++copy) {
    size_t fat = (layout.reservedSectors + size_t{copy} * layout.sectorsPerFat) *
                 layout.bytesPerSector;
    if (fat + 4 > bytes.size()) break;
    bytes[fat] = layout.mediaByte;
    bytes[fat + 1] = 0xFF;
    bytes[fat + 2] = 0xFF;
    uint32_t clusters = 0;
    uint32_t data = layout.reservedSectors + uint32_t{layout.fatCount} * layout.sectorsPerFat +
                    uint32_t{layout.rootEntries} * 32 / layout.bytesPerSector;
    if (layout.totalSectors > data) clusters = (layout.totalSectors - data) / layout.sectorsPerCluster;
    if (clusters >= 4085) bytes[fat + 3] = 0xFF;
  }
  return bytes;
}

FatError writeWholeFile(FatVolume& volume, const std::string& name, const std::string& data) {
  FatFile file;
  FatError created = volume.createFile(name, file);
  if (created != FatError::none) return created;
  size_t at = 0;
  while (at < data.size()) {
    uint32_t block = static_cast<uint32_t>(std::min<size_t>(30720, data.size() - at));
    int32_t put = volume.writeFile(file, reinterpret_cast<const uint8_t*>(data.data() + at), block);
    if (put != static_cast<int32_t>(block)) {
      volume.closeFile(file);
      return FatError::ioError;
    }
    at += block;
  }
  return volume.closeFile(file);
}

std::optional<std::string> readWholeFile(FatVolume& volume, const std::string& name) {
  FatFile file;
  if (volume.openFile(name, file) != FatError::none) return std::nullopt;
  std::string data;
  uint8_t block[30720];
  for (;;) {
    int32_t got = volume.readFile(file, block, sizeof block);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    data.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
  }
  return data;
}

std::vector<std::string> volumeProblems(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> problems;
  RawVolume volume(bytes);
  std::set<uint32_t> used;
  uint32_t clusterBytes = volume.bytesPerSector * volume.sectorsPerCluster;
  for (uint32_t slot = 0; slot < volume.rootEntries; ++slot) {
    size_t entry = volume.rootOffset + size_t{slot} * 32;
    if (bytes[entry] == 0) break;
    if (bytes[entry] == 0xE5 || (bytes[entry + 11] & 0x3F) == 0x0F) continue;
    if (bytes[entry + 11] & 0x08) continue;
    std::string name(reinterpret_cast<const char*>(&bytes[entry]), 11);
    uint32_t size = get16(bytes, entry + 28) | get16(bytes, entry + 30) << 16;
    uint32_t cluster = get16(bytes, entry + 26);
    uint32_t length = 0;
    while (cluster != 0) {
      if (cluster < 2 || cluster >= volume.clusterCount + 2) {
        problems.push_back(name + ": chain leaves the volume at " + std::to_string(cluster));
        break;
      }
      if (!used.insert(cluster).second) {
        problems.push_back(name + ": cluster " + std::to_string(cluster) + " in two chains");
        break;
      }
      ++length;
      uint32_t next = volume.entry(bytes, cluster);
      if (volume.endMark(next)) break;
      cluster = next;
    }
    bool directory = bytes[entry + 11] & 0x10;
    if (!directory && length != (size + clusterBytes - 1) / clusterBytes) {
      problems.push_back(name + ": size " + std::to_string(size) + " but " +
                         std::to_string(length) + " clusters");
    }
  }
  return problems;
}

uint32_t lostClusters(const std::vector<uint8_t>& bytes) {
  RawVolume volume(bytes);
  std::set<uint32_t> reachable;
  for (uint32_t slot = 0; slot < volume.rootEntries; ++slot) {
    size_t entry = volume.rootOffset + size_t{slot} * 32;
    if (bytes[entry] == 0) break;
    if (bytes[entry] == 0xE5 || (bytes[entry + 11] & 0x3F) == 0x0F) continue;
    for (uint32_t cluster = get16(bytes, entry + 26);
         cluster >= 2 && cluster < volume.clusterCount + 2 && reachable.insert(cluster).second;
         cluster = volume.entry(bytes, cluster)) {
    }
  }
  uint32_t lost = 0;
  for (uint32_t cluster = 2; cluster < volume.clusterCount + 2; ++cluster) {
    if (volume.entry(bytes, cluster) != 0 && !reachable.count(cluster)) ++lost;
  }
  return lost;
}

std::string patterned(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return data;
}
