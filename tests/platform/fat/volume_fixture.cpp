/*
 * Makes FAT12 and FAT16 images in memory for tests and inspects them byte by byte, apart from the
 * volume code. A RawVolume reads its geometry once from the boot sector and then takes the image
 * as an argument on each call, so it stays usable while the FAT and directories change but not
 * after the boot sector does. The whole-file helpers go through FatVolume instead. The two
 * checkers at the end build their own RawVolume and follow the chains of the root directory's
 * entries.
 */
#include "platform/fat/volume_fixture.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "platform/fat/format.h"

namespace {

// Low byte first, as FAT stores its words; bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t get16(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8;
}

}  // namespace

// Works out the regions in sectors, in disk order: reserved, FATs, root, data. With 2880 sectors,
// 1 reserved, two FATs of 9 and 224 root entries of 32 bytes, the root takes 14 sectors, data
// starts at sector 33 and 2847 clusters of one sector remain.
RawVolume::RawVolume(const std::vector<uint8_t>& bytes) {
  bytesPerSector = get16(bytes, 0x0B);
  sectorsPerCluster = bytes[0x0D];
  uint32_t reserved = get16(bytes, 0x0E), spf = get16(bytes, 0x16);
  fatCount = bytes[0x10];
  rootEntries = get16(bytes, 0x11);
  uint32_t total = get16(bytes, 0x13);
  // A zero 16-bit count means the total is in the 32-bit field at 0x20.
  if (total == 0) total = get16(bytes, 0x20) | get16(bytes, 0x22) << 16;
  fatOffset = reserved * bytesPerSector;
  fatBytes = spf * bytesPerSector;
  rootOffset = (reserved + fatCount * spf) * bytesPerSector;
  // A part-filled last root sector is the root's all the same.
  uint32_t rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
  uint32_t data = reserved + fatCount * spf + rootSectors;
  dataOffset = data * bytesPerSector;
  clusterCount = (total - data) / sectorsPerCluster;
  // The cluster count alone decides the FAT width, not the type text in the boot sector: 4084
  // clusters make FAT12, 4085 make FAT16.
  fatBits = clusterCount < 4085 ? 12 : 16;
}

// Reads the first FAT copy. On FAT12 an entry takes a byte and a half: cluster 4 is the low 12
// bits of the word at byte 6, cluster 5 the high 12 bits of the word at byte 7.
uint32_t RawVolume::next(const std::vector<uint8_t>& bytes, uint32_t cluster) const {
  if (fatBits == 16) return get16(bytes, fatOffset + cluster * 2);
  uint32_t pair = get16(bytes, fatOffset + cluster + cluster / 2);
  return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

void RawVolume::setNext(std::vector<uint8_t>& bytes, uint32_t cluster, uint32_t value) const {
  for (uint32_t copy = 0; copy < fatCount; ++copy) setNextIn(bytes, copy, cluster, value);
}

// Changes one copy and leaves the others, so a test can make the FATs disagree.
void RawVolume::setNextIn(std::vector<uint8_t>& bytes, uint32_t copy, uint32_t cluster,
                          uint32_t value) const {
  size_t fat = fatOffset + size_t{copy} * fatBytes;
  if (fatBits == 16) {
    put16(bytes, fat + cluster * 2, value);
    return;
  }
  size_t at = fat + cluster + cluster / 2;
  uint32_t pair = get16(bytes, at);
  // The word also holds four bits of a neighbouring entry, which must survive. Storing 0xABC over
  // 0x1234 gives 0xABC4 for an odd cluster and 0x1ABC for an even one.
  pair = cluster & 1 ? (pair & 0x000F) | (value & 0xFFF) << 4 : (pair & 0xF000) | (value & 0xFFF);
  put16(bytes, at, pair);
}

// Ends at the first link outside the data clusters, be it an end mark, a free entry or a bad
// value. The size limit stops a looping chain, which then comes back with repeats.
std::vector<uint32_t> RawVolume::chain(const std::vector<uint8_t>& bytes, uint32_t first) const {
  std::vector<uint32_t> clusters;
  for (uint32_t cluster = first; cluster >= 2 && cluster < clusterCount + 2 &&
                                 clusters.size() < clusterCount;
       cluster = next(bytes, cluster)) {
    clusters.push_back(cluster);
  }
  return clusters;
}

// The name is given as the 11 stored bytes, padded with spaces and without a dot. Directory
// cluster 0 stands for the root, which has a fixed place and no chain.
size_t RawVolume::entryOffset(const std::vector<uint8_t>& bytes, const char* fields,
                              uint32_t directoryCluster) const {
  std::vector<size_t> slots;
  if (directoryCluster == 0) {
    for (uint32_t slot = 0; slot < rootEntries; ++slot) slots.push_back(rootOffset + slot * 32);
  } else {
    for (uint32_t cluster : chain(bytes, directoryCluster)) {
      for (uint32_t at = 0; at < clusterBytes(); at += 32) {
        slots.push_back(clusterOffset(cluster) + at);
      }
    }
  }
  for (size_t entry : slots) {
    // A zero first byte ends the directory; 0xE5 marks a deleted entry and attributes 0x0F a
    // long-name part.
    if (bytes[entry] == 0) break;
    if (bytes[entry] == 0xE5 || (bytes[entry + 11] & 0x3F) == 0x0F) continue;
    if (std::equal(fields, fields + 11, bytes.begin() + static_cast<std::ptrdiff_t>(entry))) {
      return entry;
    }
  }
  ADD_FAILURE() << "no entry " << fields;
  // The test has already failed here; the root's offset just gives the caller a position to go on
  // with.
  return rootOffset;
}

uint32_t entryCluster(const std::vector<uint8_t>& bytes, size_t entry) {
  return get16(bytes, entry + 26);
}

void setEntryCluster(std::vector<uint8_t>& bytes, size_t entry, uint32_t cluster) {
  put16(bytes, entry + 26, cluster);
}

// The size must be one floppyFormat knows, as its result is used unchecked.
std::vector<uint8_t> blankImage(uint32_t kilobytes) {
  return blankFloppyImage(*floppyFormat(kilobytes), 0x1234ABCD);
}

// Writes the layout as given, even an inconsistent one. The image must hold at least 512 bytes for
// the signature at 510.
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
    // From 65536 sectors on, this field stays zero and sends readers to the 32-bit one.
    put16(bytes, 0x13, layout.totalSectors);
  } else {
    put16(bytes, 0x20, layout.totalSectors & 0xFFFF);
    put16(bytes, 0x22, layout.totalSectors >> 16);
  }
  bytes[0x15] = layout.mediaByte;
  put16(bytes, 0x16, layout.sectorsPerFat);
  put16(bytes, 0x18, layout.sectorsPerTrack);
  put16(bytes, 0x1A, layout.heads);
  uint32_t data = layout.reservedSectors + uint32_t{layout.fatCount} * layout.sectorsPerFat +
                  (uint32_t{layout.rootEntries} * 32 + layout.bytesPerSector - 1) /
                      layout.bytesPerSector;
  uint32_t clusters = 0;
  // Without this test the unsigned subtraction would wrap when the system areas fill the image.
  if (layout.totalSectors > data) {
    clusters = (layout.totalSectors - data) / layout.sectorsPerCluster;
  }
  bytes[0x26] = 0x29;  // an extended boot record follows: serial, label, file system type
  put16(bytes, 0x27, 0x5678);
  put16(bytes, 0x29, 0x1234);
  std::memcpy(&bytes[0x2B], "NO NAME    ", 11);
  std::memcpy(&bytes[0x36], clusters < 4085 ? "FAT12   " : "FAT16   ", 8);
  bytes[510] = 0x55;
  bytes[511] = 0xAA;
  for (uint32_t copy = 0; copy < layout.fatCount; ++copy) {
    size_t fat = (layout.reservedSectors + size_t{copy} * layout.sectorsPerFat) *
                 layout.bytesPerSector;
    // A layout may place its FATs past the end of the image.
    if (fat + 4 > bytes.size()) break;
    // Entries 0 and 1 belong to no cluster. They fill three bytes on FAT12 and four on FAT16.
    bytes[fat] = layout.mediaByte;
    bytes[fat + 1] = 0xFF;
    bytes[fat + 2] = 0xFF;
    if (clusters >= 4085) bytes[fat + 3] = 0xFF;
  }
  return bytes;
}

// Empty data still creates the file, with no write. A short write is reported as ioError, after
// closing the file.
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

// An empty file gives an empty string; nullopt means that the open or a read failed.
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
    // A volume label has no clusters to check.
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
      // The set is shared by the whole walk, so this catches two files sharing a cluster as well
      // as a chain that loops.
      if (!used.insert(cluster).second) {
        problems.push_back(name + ": cluster " + std::to_string(cluster) + " in two chains");
        break;
      }
      ++length;
      uint32_t next = volume.next(bytes, cluster);
      if (volume.endMark(next)) break;
      cluster = next;
    }
    bool directory = bytes[entry + 11] & 0x10;
    // With 512-byte clusters, size 513 needs two and size 0 none. Directories are exempt because
    // their entries record size 0.
    if (!directory && length != (size + clusterBytes - 1) / clusterBytes) {
      problems.push_back(name + ": size " + std::to_string(size) + " but " +
                         std::to_string(length) + " clusters");
    }
  }
  return problems;
}

// Counts clusters with a non-zero FAT entry that no root entry's chain reaches. Subdirectories are
// not entered, so clusters of files inside them count as lost.
uint32_t lostClusters(const std::vector<uint8_t>& bytes) {
  RawVolume volume(bytes);
  std::set<uint32_t> reachable;
  for (uint32_t slot = 0; slot < volume.rootEntries; ++slot) {
    size_t entry = volume.rootOffset + size_t{slot} * 32;
    if (bytes[entry] == 0) break;
    if (bytes[entry] == 0xE5 || (bytes[entry + 11] & 0x3F) == 0x0F) continue;
    // The failed insert ends the walk at a cluster already seen, which also stops loops.
    for (uint32_t cluster = get16(bytes, entry + 26);
         cluster >= 2 && cluster < volume.clusterCount + 2 && reachable.insert(cluster).second;
         cluster = volume.next(bytes, cluster)) {
    }
  }
  uint32_t lost = 0;
  for (uint32_t cluster = 2; cluster < volume.clusterCount + 2; ++cluster) {
    if (volume.next(bytes, cluster) != 0 && !reachable.count(cluster)) ++lost;
  }
  return lost;
}

// The same seed gives the same bytes, and a shorter result is the start of a longer one.
std::string patterned(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so the byte comes from bits 16 to
    // 23.
    c = static_cast<char>(state >> 16);
  }
  return data;
}
