#pragma once
// The order in which a pass puts its directory on the disk. Writes between two syncs may land in
// any order, sector by sector; so the directory goes out in steps, a sync after each, such that a
// cut at any moment leaves every file with its long name or not there at all, at worst long-name
// parts that no reader shows (a sequence that has begun and has no short entry yet, or no more):
// - first, where new entries reach past the old end mark over bytes that were never cleared,
//   those slots cleared (the directory says the same as before);
// - then the sectors as the pass left them, except the slots of files that span sectors: a new
//   file's go out sector by sector in the order a reader meets them, its long-name parts from
//   the first, its short entry last; a deleted file's from its short entry's sector back to its
//   first part's. Until its turn a slot holds what it held (a never-used one a deleted entry,
//   so that no end mark stands before the entries behind it).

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
