#pragma once
// The order in which a pass puts its directory on the disk. Writes between two syncs may land in
// any order, sector by sector; so the directory goes out in steps, a sync after each, such that a
// cut at any moment leaves every file with its long name or not there at all, at worst long-name
// parts that no reader shows:
// - first, where new entries reach past the old end mark over bytes that were never cleared,
//   those slots cleared (the directory says the same as before);
// - then every sector as the pass left it, except that a new file whose parts begin in an
//   earlier sector than its short entry has no short entry yet, and a deleted file whose parts
//   begin in an earlier sector keeps those parts (its short entry is gone);
// - then those short entries and those parts.

#include <cstdint>
#include <vector>

// The slots of one file the pass created or deleted: its long-name parts, then its short entry.
struct DirectoryChange {
  uint32_t first = 0;
  uint32_t count = 1;
  bool created = true;  // else deleted
};

// The images of the directory the disk goes through from `before` to `after` (the last), each
// differing from the one before it; a sync stands after each.
std::vector<std::vector<uint8_t>> directorySteps(const std::vector<uint8_t>& before,
                                                 const std::vector<uint8_t>& after,
                                                 const std::vector<DirectoryChange>& changes,
                                                 uint32_t sectorBytes);
