#pragma once
// A model of a real 3.5-inch 1.44 MB floppy drive, fed with the reads, writes and syncs a
// program makes on an image of it, to tell how long they would take on the drive:
// - 80 cylinders x 2 heads x 18 sectors of 512 bytes, turning at 300 rpm (200 ms a turn);
// - an access of n sectors of one track costs half a turn plus their transfer (n/18 of a turn),
//   at most one turn;
// - moving the head costs 15 ms to settle plus 3 ms per cylinder;
// - writes go to the page cache; a sync writes the dirty sectors in sector order, one access per
//   track, and so does a writeback of a range (sync_file_range) for its dirty sectors;
// - a read through the page cache reads from the disk only what the cache does not hold yet; a
//   read past the cache (O_DIRECT) writes the range's dirty sectors first, then reads it all.

#include <cstdint>
#include <vector>

class FloppyModel {
 public:
  static constexpr uint32_t sectorBytes = 512;
  static constexpr uint32_t sectorsPerTrack = 18;
  static constexpr uint32_t heads = 2;
  static constexpr uint32_t cylinders = 80;
  static constexpr uint32_t sectors = sectorsPerTrack * heads * cylinders;

  FloppyModel();

  void read(uint64_t offset, uint64_t count, bool pastCache);
  void write(uint64_t offset, uint64_t count);
  void writeBack(uint64_t offset, uint64_t count);
  void sync();

  double seconds() const { return elapsed; }

  // One access of `count` sectors of `track` (tracks counted across the heads: cylinder is
  // track / 2), the head moved there first.
  void access(uint32_t track, uint32_t count);

 private:
  // The dirty sectors among [first, end) written out in sector order, a track at a time.
  void putOut(uint32_t first, uint32_t end);

  std::vector<bool> dirty;
  std::vector<bool> cached;
  uint32_t cylinder = 0;
  double elapsed = 0;
};

// The sectors a program wrote, each written once in one sweep up the disk, then those of them
// from `firstDataSector` on read back once in a second sweep: the least a copy that writes them
// and reads its data back can take.
double floppyFloor(const std::vector<bool>& written, uint32_t firstDataSector);
