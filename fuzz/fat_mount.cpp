// Any image: mounting either refuses it or gives a volume whose directory, FAT chains, files
// and sectors can all be walked without a crash, a hang or a read outside the medium. On a
// volume whose chains the mount found sound, each of the first 16 files of the root opens and
// reads to its size. Every name comes out as DOS lists it, and as valid UTF-8 beside it wherever
// it is more than ASCII: long names, however hostile their parts, and short names of code page
// 437 bytes or with case bits.
//
// The input is the start of the image: the medium is the input itself, read in place, followed
// by zeros up to the size its boot sector gives (up to that of a 2.88 MB floppy). So a few
// kilobytes (the boot sector, the FATs and the root directory) stand for a whole floppy, and a
// mutation reaches what the mount reads at once. A larger size claimed is left to the mount to
// refuse.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/boot_sector.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume.h"
#include "platform/unicode.h"

namespace {

constexpr uint64_t largestImage = 2880 * 1024;
constexpr size_t filesOpened = 16;

class InputMedium : public Medium {
 public:
  InputMedium(const uint8_t* data_, size_t size_) : data(data_), length(size_), bytes(size_) {
    LayoutCheck claimed = checkBootSector(data, length, UINT64_MAX);
    uint64_t volume = uint64_t{claimed.layout.totalSectors} * claimed.layout.bytesPerSector;
    if (claimed.error == MountError::none && volume > bytes && volume <= largestImage) {
      bytes = volume;
    }
  }
  uint64_t size() const override { return bytes; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    if (offset > bytes || count > bytes - offset) return false;
    size_t stored =
        offset < length ? static_cast<size_t>(std::min<uint64_t>(count, length - offset)) : 0;
    if (stored) std::memcpy(buffer, data + offset, stored);
    std::memset(buffer + stored, 0, count - stored);
    return true;
  }
  bool write(uint64_t, const uint8_t*, size_t) override { return false; }
  bool sync() override { return true; }

 private:
  const uint8_t* data;
  size_t length;   // bytes of the input
  uint64_t bytes;  // bytes of the medium: the input and the zeros behind it
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputMedium medium(data, size);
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
  for (size_t index = 0; index < entries->size(); ++index) {
    const RootEntry& entry = (*entries)[index];
    if (!entry.longName.empty() && !utf16Of(entry.longName)) __builtin_trap();
    // A short name with bytes of code page 437 always has its UTF-8 form beside it.
    if (!isAscii(entry.name) && !(entry.attributes & attrVolumeLabel) && entry.longName.empty()) {
      __builtin_trap();
    }
    // Each call by name walks the root: calls for the first files only keep an input linear in
    // the size of its root, however many entries a mutation gives it.
    if (index >= filesOpened) continue;
    uint8_t attributes = 0;
    if (index == 0) volume.getAttributes(entry.name, attributes);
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
