#pragma once
// The fuzz targets' disk: the input is the start of an image (the boot sector, the FATs, the root
// directory), followed by zeros up to the size its boot sector gives (up to that of a 2.88 MB
// floppy). So a few kilobytes stand for a whole floppy, and a mutation reaches what the mount
// reads at once. A larger size claimed is left to the mount to refuse.
//
// Reads come from the input in place until the first write; the first write takes a copy of the
// input, grown with zeros as far as the writes reach, which the FAT code's first-fit writes keep
// near the start.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fat/boot_sector.h"
#include "platform/fat/medium.h"

class StretchedImage : public Medium {
 public:
  StretchedImage(const uint8_t* data_, size_t size_, bool writable_)
      : data(data_), length(size_), bytes(size_), canWrite(writable_) {
    constexpr uint64_t largestImage = 2880 * 1024;
    LayoutCheck claimed = checkBootSector(data, length, UINT64_MAX);
    uint64_t volume = uint64_t{claimed.layout.totalSectors} * claimed.layout.bytesPerSector;
    if (claimed.error == MountError::none && volume > bytes && volume <= largestImage) {
      bytes = volume;
    }
  }
  uint64_t size() const override { return bytes; }
  bool writable() const override { return canWrite; }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    if (offset > bytes || count > bytes - offset) return false;
    const uint8_t* held = written ? copy.data() : data;
    size_t heldBytes = written ? copy.size() : length;
    size_t stored =
        offset < heldBytes ? static_cast<size_t>(std::min<uint64_t>(count, heldBytes - offset)) : 0;
    if (stored) std::memcpy(buffer, held + offset, stored);
    std::memset(buffer + stored, 0, count - stored);
    return true;
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    if (!canWrite || offset > bytes || count > bytes - offset) return false;
    if (!written) copy.assign(data, data + length);
    written = true;
    if (offset + count > copy.size()) copy.resize(static_cast<size_t>(offset + count));
    if (count) std::memcpy(copy.data() + offset, buffer, count);
    return true;
  }
  bool sync() override { return true; }

  // No write reached the image.
  bool unchanged() const { return !written; }

 private:
  const uint8_t* data;
  size_t length;    // bytes of the input
  uint64_t bytes;   // bytes of the medium: the input and the zeros behind it
  bool canWrite;
  bool written = false;
  std::vector<uint8_t> copy;  // the image from the first write on, as far as written
};
