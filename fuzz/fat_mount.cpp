// Any image: mounting either refuses it or gives a volume whose directory, FAT chains, files
// and sectors can all be walked without a crash, a hang or a read outside the medium. On a
// volume whose chains the mount found sound, every file of the root opens. Long names, however
// hostile their parts, come out as valid UTF-8 or not at all.

#include <cstdint>
#include <vector>

#include "platform/fat/medium.h"
#include "platform/fat/volume.h"
#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryMedium medium(std::vector<uint8_t>(data, data + size), false);
  MountResult mounted = FatVolume::mount(medium);
  if (!mounted.volume) return 0;
  FatVolume& volume = *mounted.volume;
  const VolumeLayout& layout = volume.layout();
  if (layout.clusterCount < 1 || layout.fatBits != (layout.clusterCount < 4085 ? 12 : 16)) {
    __builtin_trap();
  }
  volume.freeClusters();

  std::optional<std::vector<RootEntry>> entries = volume.rootEntries();
  if (!entries) return 0;
  std::vector<uint8_t> block(4096);
  for (const RootEntry& entry : *entries) {
    if (!entry.longName.empty() && !utf16Of(entry.longName)) __builtin_trap();
    uint8_t attributes = 0;
    volume.getAttributes(entry.name, attributes);
    FatFile file;
    FatError opened = volume.openFile(entry.name, file);
    if (opened == FatError::brokenChain && !volume.damaged()) __builtin_trap();
    if (opened != FatError::none) continue;
    uint64_t total = 0;
    for (;;) {
      int32_t got = volume.readFile(file, block.data(), static_cast<uint32_t>(block.size()));
      if (got <= 0) break;
      total += static_cast<uint64_t>(got);
      if (total > file.size) __builtin_trap();  // never more than the entry's size
    }
    volume.closeFile(file);
  }
  std::vector<uint8_t> sector(layout.bytesPerSector);
  volume.readSector(0, sector.data());
  volume.readSector(layout.totalSectors - 1, sector.data());
  if (volume.readSector(layout.totalSectors, sector.data())) __builtin_trap();
  return 0;
}
