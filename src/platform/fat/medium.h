#pragma once
// The one seam under the FAT code: a medium that reads, writes and syncs sectors. Offsets and
// lengths are bytes, and the volume code only ever moves whole sectors of its volume.
//
// Writes between two syncs may reach stable storage in any order, some of them or none: a sync
// is the only barrier the volume code relies on.

#include <cstddef>
#include <cstdint>
#include <vector>

class Medium {
 public:
  virtual ~Medium() = default;
  // Bytes the medium holds.
  virtual uint64_t size() const = 0;
  // False for a write-protected medium: every write fails.
  virtual bool writable() const = 0;
  // False when not all bytes could be moved.
  virtual bool read(uint64_t offset, uint8_t* buffer, size_t count) = 0;
  virtual bool write(uint64_t offset, const uint8_t* buffer, size_t count) = 0;
  // Puts everything written so far on stable storage.
  virtual bool sync() = 0;
  // Drops what a cache in front of the medium (the page cache) holds of these bytes, written and
  // synced before, so that the next read of them comes from the medium itself. A medium with no
  // such cache has nothing to drop. False when the cache could not be dropped.
  virtual bool dropCached(uint64_t /*offset*/, size_t /*count*/) { return true; }
};

// A medium in memory: the unit tests' and fuzz targets' disk.
class MemoryMedium : public Medium {
 public:
  explicit MemoryMedium(std::vector<uint8_t> bytes, bool writable = true);

  uint64_t size() const override { return data.size(); }
  bool writable() const override { return canWrite; }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override;
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override;
  bool sync() override;

  std::vector<uint8_t>& bytes() { return data; }
  const std::vector<uint8_t>& bytes() const { return data; }

 private:
  std::vector<uint8_t> data;
  bool canWrite;
};
