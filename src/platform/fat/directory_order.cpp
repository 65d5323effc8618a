#include "platform/fat/directory_order.h"

#include <algorithm>
#include <cstring>

#include "platform/fat/directory.h"

namespace {

uint8_t* slotIn(std::vector<uint8_t>& bytes, uint32_t slot) {
  return bytes.data() + size_t{slot} * dirEntryBytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> directorySteps(const std::vector<uint8_t>& before,
                                                 const std::vector<uint8_t>& after,
                                                 const std::vector<DirectoryChange>& changes,
                                                 uint32_t sectorBytes) {
  std::vector<std::vector<uint8_t>> steps;
  auto step = [&steps, &before](std::vector<uint8_t> image) {
    if (image != (steps.empty() ? before : steps.back())) steps.push_back(std::move(image));
  };

  // Slots behind the old end mark hold whatever they held; new entries before them would show
  // it to a reader while the sector of the new end mark is not yet on the disk.
  uint32_t slots = static_cast<uint32_t>(before.size() / dirEntryBytes);
  uint32_t oldEnd = endMarkSlot(before);
  uint32_t newEnd = std::min(endMarkSlot(after), slots - 1);
  std::vector<uint8_t> cleared = before;
  for (uint32_t slot = oldEnd + 1; slot <= newEnd && oldEnd < slots; ++slot) {
    std::memset(slotIn(cleared, slot), 0, dirEntryBytes);
  }
  step(cleared);

  // The step at which each slot takes its new bytes.
  const uint32_t perSector = sectorBytes / dirEntryBytes;
  std::vector<uint32_t> turn(slots, 0);
  uint32_t lastTurn = 0;
  for (const DirectoryChange& change : changes) {
    uint32_t firstSector = change.first / perSector;
    uint32_t shortSector = (change.first + change.count - 1) / perSector;
    for (uint32_t slot = change.first; slot < change.first + change.count && slot < slots; ++slot) {
      uint32_t sector = slot / perSector;
      turn[slot] = change.created ? sector - firstSector : shortSector - sector;
      lastTurn = std::max(lastTurn, turn[slot]);
    }
  }
  for (uint32_t now = 0; now <= lastTurn; ++now) {
    std::vector<uint8_t> image = after;
    for (uint32_t slot = 0; slot < slots; ++slot) {
      if (turn[slot] <= now) continue;
      uint8_t* entry = slotIn(image, slot);
      std::memcpy(entry, slotIn(cleared, slot), dirEntryBytes);
      if (entry[0] == entryEnd) entry[0] = entryDeleted;
    }
    step(std::move(image));
  }
  return steps;
}
