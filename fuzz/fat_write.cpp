// Any image, written: deleting, creating, writing up to disk full, changing attributes, a pass
// of deletions and new files with long names read back before its commit, on whatever mounts
// never crashes or hangs, and what the writes leave mounts again and can be walked. A volume
// mounted damaged is never written; one mounted sound is still sound after the file calls, with
// nothing left to repair: the first write freed the lost chains and orphaned long-name parts it
// was mounted with, and nothing since left new ones.
//
// The input is the start of an image, stretched with zeros (stretched_image.h): small inputs,
// and a medium in memory that holds only what the writes reach. Each input writes at most a few
// dozen kilobytes, so disk full is reached on the small volumes of the seeds and mutations.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/fat/boot_sector.h"
#include "platform/fat/long_names.h"
#include "platform/fat/volume.h"
#include "stretched_image.h"

namespace {

constexpr int32_t newFileBytes = 48 * 1024;  // written by the new files, at most, per input
// Each call by name walks the root, and each alias tried walks it again: calls for the first
// entries only, and a few files of one alias, keep an input linear in the size of its root.
constexpr size_t entriesCalled = 48;
constexpr int passFiles = 4;
constexpr uint32_t maxRootEntries = 1024;
constexpr uint32_t maxClusterBytes = 32 * 1024;

void walk(FatVolume& volume) {
  std::optional<std::vector<RootEntry>> entries = volume.rootEntries();
  if (!entries) return;
  std::vector<uint8_t> block(2048);
  for (const RootEntry& entry : *entries) {
    FatFile file;
    if (volume.openFile(entry.name, file) != FatError::none) continue;
    while (volume.readFile(file, block.data(), static_cast<uint32_t>(block.size())) > 0) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StretchedImage medium(data, size, true);
  // Every call copies the root, and every mount reads a cluster of each directory: roots far
  // beyond a floppy's (240 entries) or a FAT16 disk's (512), and clusters beyond the 32 KB of
  // DOS, are left to fat_mount.
  LayoutCheck claimed = checkBootSector(data, size, medium.size());
  if (claimed.layout.rootEntries > maxRootEntries ||
      claimed.layout.clusterBytes() > maxClusterBytes) {
    return 0;
  }
  MountResult mounted = FatVolume::mount(medium);
  if (!mounted.volume) return 0;
  FatVolume& volume = *mounted.volume;
  volume.clock = [] { return FatStamp{}; };
  const bool damagedAtMount = volume.damaged();

  if (std::optional<std::vector<RootEntry>> entries = volume.rootEntries()) {
    for (size_t i = 0; i < entries->size() && i < entriesCalled; ++i) {
      const RootEntry& entry = (*entries)[i];
      if (i % 3 == 0) volume.removeFile(entry.name);
      if (i % 3 == 1) volume.setAttributes(entry.name, attrArchive);
      if (i % 3 == 2) {
        FatFile file;
        if (volume.createFile(entry.name, file) == FatError::none) {
          volume.writeFile(file, data, static_cast<uint32_t>(size < 700 ? size : 700));
          volume.closeFile(file);
        }
      }
    }
  }
  // New files until the disk or the root directory is full, or their bytes are written.
  std::vector<uint8_t> block(1500, 0x5A);
  int32_t left = newFileBytes;
  for (int i = 0; i < 40 && left > 0; ++i) {
    FatFile file;
    if (volume.createFile("NEW" + std::to_string(i) + ".BIN", file) != FatError::none) break;
    int32_t put = 0;
    for (int j = 0; j < 8 && left > 0 && (put = volume.writeFile(file, block.data(), 1500)) == 1500;
         ++j) {
      left -= put;
    }
    volume.closeFile(file);
    if (put < 1500) break;
  }
  // A pass: a move's deletions, then a disk's copies, read back, one of them dropped again.
  if (volume.beginPass() == FatError::none) {
    if (std::optional<std::vector<RootEntry>> entries = volume.rootEntries()) {
      for (size_t i = 0; i < entries->size() && i < entriesCalled; i += 2) {
        volume.removeFile((*entries)[i].name);
      }
    }
    for (int i = 0; i < passFiles; ++i) {
      std::string name = "PASSFI~1.BIN";
      FatFile file;
      std::string host = "pass file " + std::to_string(i) + " with a long name.bin";
      if (volume.createNewFile(name, nameOnDisk(name, host), file) != FatError::none) break;
      volume.writeFile(file, block.data(), static_cast<uint32_t>(300 * (i % 6)));
      volume.closeFile(file);
    }
    walk(volume);
    volume.removeFile("PASSFI~1.BIN");
    volume.commitPass();
  }
  if (damagedAtMount && !medium.unchanged()) __builtin_trap();  // a damaged volume was written
  if (!damagedAtMount && !medium.unchanged()) {
    MountResult sound = FatVolume::mount(medium);
    if (!sound.volume || sound.volume->damaged()) __builtin_trap();  // the writes damaged it
    if (sound.volume->repairPending().any()) __builtin_trap();  // they left something to repair
  }

  MountResult again = FatVolume::mount(medium);
  if (!again.volume) __builtin_trap();  // writing files never touches the boot sector
  walk(*again.volume);
  return 0;
}
