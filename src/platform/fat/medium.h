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
  // Writes bytes on their way to the medium itself, past any cache that would keep them (the
  // page cache): the medium starts on them at once, and the call waits while more than the two
  // writes before it are still on their way, so that whoever watches the writer sees what the
  // medium is being given. No barrier: a sync is still the only order. A medium without such a
  // cache writes as write() does.
  virtual bool writeOut(uint64_t offset, const uint8_t* buffer, size_t count) {
    return write(offset, buffer, count);
  }
  // Reads bytes as the medium itself holds them, past any cache in front of it that keeps what
  // was written (the page cache, a drive's track buffer): after a sync, what the disk holds. A
  // medium with no such cache reads as read() does. The volume reads file data this way.
  // `ahead` bytes after these are likely to be asked for next: the medium may read them along.
  virtual bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t /*ahead*/) {
    return read(offset, buffer, count);
  }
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
