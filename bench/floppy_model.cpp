/*
 * Turns byte ranges read and written on an image into drive time. Each range becomes whole
 * sectors, grouped by track, and access() charges for each group, moving the head and adding to
 * the elapsed time. Writes only mark sectors dirty and cost nothing until putOut() clears those
 * marks, so a run must end with sync() before its seconds are taken. The floor calls access()
 * directly on a fresh model, leaving the dirty and cached marks unused.
 */
#include "floppy_model.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr double turnSeconds = 0.2;
constexpr double settleSeconds = 0.015;
constexpr double cylinderSeconds = 0.003;

// The sectors [first, end) of the disk's bytes [offset, offset + count).
void sectorRange(uint64_t offset, uint64_t count, uint32_t& first, uint32_t& end) {
  uint64_t from = offset / FloppyModel::sectorBytes;
  // Partly covered sectors count whole: 100 bytes at offset 500 give sectors 0 and 1. The clamps
  // below keep both bounds within the per-sector vectors.
  uint64_t to = (offset + count + FloppyModel::sectorBytes - 1) / FloppyModel::sectorBytes;
  first = static_cast<uint32_t>(std::min<uint64_t>(from, FloppyModel::sectors));
  end = static_cast<uint32_t>(std::min<uint64_t>(to, FloppyModel::sectors));
}

}  // namespace

FloppyModel::FloppyModel() : dirty(sectors, false), cached(sectors, false) {}

void FloppyModel::access(uint32_t track, uint32_t count) {
  // A track with nothing to transfer costs no seek and leaves the head in place.
  if (count == 0) return;
  uint32_t to = track / heads;
  if (to != cylinder) {
    int moved = std::abs(static_cast<int>(to) - static_cast<int>(cylinder));
    elapsed += settleSeconds + cylinderSeconds * moved;
    cylinder = to;
  }
  // The cap holds from 9 sectors on: 0.1 + 0.2 * 9 / 18 is already a full turn.
  elapsed += std::min(turnSeconds / 2 + turnSeconds * count / sectorsPerTrack, turnSeconds);
}

void FloppyModel::putOut(uint32_t first, uint32_t end) {
  for (uint32_t track = first / sectorsPerTrack; track * sectorsPerTrack < end; ++track) {
    uint32_t count = 0;
    for (uint32_t sector = std::max(first, track * sectorsPerTrack);
         sector < std::min(end, (track + 1) * sectorsPerTrack); ++sector) {
      if (dirty[sector]) ++count;
      dirty[sector] = false;
    }
    access(track, count);
  }
}

void FloppyModel::read(uint64_t offset, uint64_t count, bool pastCache) {
  uint32_t first = 0, end = 0;
  sectorRange(offset, count, first, end);
  if (pastCache) putOut(first, end);
  for (uint32_t track = first / sectorsPerTrack; track * sectorsPerTrack < end; ++track) {
    uint32_t needed = 0;
    for (uint32_t sector = std::max(first, track * sectorsPerTrack);
         sector < std::min(end, (track + 1) * sectorsPerTrack); ++sector) {
      if (pastCache || !cached[sector]) ++needed;
      // Reads past the cache leave these marks alone, so they make no later cached read cheaper.
      if (!pastCache) cached[sector] = true;
    }
    access(track, needed);
  }
}

void FloppyModel::write(uint64_t offset, uint64_t count) {
  uint32_t first = 0, end = 0;
  sectorRange(offset, count, first, end);
  for (uint32_t sector = first; sector < end; ++sector) dirty[sector] = cached[sector] = true;
}

void FloppyModel::writeBack(uint64_t offset, uint64_t count) {
  uint32_t first = 0, end = 0;
  sectorRange(offset, count, first, end);
  putOut(first, end);
}

void FloppyModel::sync() { putOut(0, sectors); }

double floppyFloor(const std::vector<bool>& written, uint32_t firstDataSector) {
  FloppyModel drive;
  auto sweep = [&](uint32_t from) {
    constexpr uint32_t perTrack = FloppyModel::sectorsPerTrack;
    for (uint32_t track = 0; track * perTrack < FloppyModel::sectors; ++track) {
      uint32_t count = 0;
      for (uint32_t sector = track * perTrack; sector < (track + 1) * perTrack; ++sector) {
        count += sector >= from && sector < written.size() && written[sector];
      }
      drive.access(track, count);
    }
  };
  sweep(0);
  // The head starts where the first sweep left it: returning from cylinder 79 to 0 adds 0.015 +
  // 0.003 * 79 = 0.252 s.
  sweep(firstDataSector);
  return drive.seconds();
}
