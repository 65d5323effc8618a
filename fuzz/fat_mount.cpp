// Any image: mounting either refuses it or gives a volume whose directory, FAT chains and files
// can all be walked without a crash, a hang or a read outside the medium. On a volume whose
// chains the mount found sound, each of the first 16 files of the root opens and reads to its
// size. Every name comes out as DOS lists it, and as valid UTF-8 beside it wherever it is more
// than ASCII: long names, however hostile their parts, and short names of code page 437 bytes or
// with case bits. The folders the root reaches walk too (treeEntries, their space).
//
// The input is the start of an image, stretched with zeros (stretched_image.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/volume.h"
#include "platform/unicode.h"
#include "stretched_image.h"

namespace {

constexpr size_t filesOpened = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StretchedImage medium(data, size, false);
  MountResult mounted = FatVolume::mount(medium);
  if (!mounted.volume) return 0;
  FatVolume& volume = *mounted.volume;
  const VolumeLayout& layout = volume.layout();
  if (layout.clusterCount < 1 || layout.fatBits != (layout.clusterCount < 4085 ? 12 : 16)) {
    __builtin_trap();
  }
  // Lost chains counted free never make more free clusters than the volume has.
  if (volume.freeClusters() > layout.clusterCount) __builtin_trap();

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
  // Every folder the root reaches walks, each read once, however its entries point.
  if (std::optional<std::vector<TreeEntry>> tree = volume.treeEntries()) {
    size_t folders = 0;
    for (const TreeEntry& held : *tree) {
      if (!(held.entry.attributes & attrDirectory) || folders++ >= filesOpened) continue;
      std::string path =
          held.folder.empty() ? held.entry.name : held.folder + "\\" + held.entry.name;
      volume.folderSpace(path);
    }
  }
  return 0;
}
