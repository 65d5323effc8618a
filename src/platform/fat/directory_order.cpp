#include "platform/fat/directory_order.h"

#include <algorithm>
#include <cstring>

#include "platform/fat/directory.h"

namespace {

uint8_t* slotIn(std::vector<uint8_t>& bytes, uint32_t slot) {
  return bytes.data() + size_t{slot} * dirEntryBytes;
}
const uint8_t* slotIn(const std::vector<uint8_t>& bytes, uint32_t slot) {
  return bytes.data() + size_t{slot} * dirEntryBytes;
}

// The first never-used slot: readers stop there.
uint32_t endMark(const std::vector<uint8_t>& bytes) {
  uint32_t slots = static_cast<uint32_t>(bytes.size() / dirEntryBytes);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    if (slotIn(bytes, slot)[0] == entryEnd) return slot;
  }
  return slots;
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
  uint32_t oldEnd = endMark(before);
  uint32_t newEnd = std::min(endMark(after), slots - 1);
  std::vector<uint8_t> cleared = before;
  for (uint32_t slot = oldEnd + 1; slot <= newEnd && oldEnd < slots; ++slot) {
    std::memset(slotIn(cleared, slot), 0, dirEntryBytes);
  }
  step(cleared);

  const uint32_t perSector = sectorBytes / dirEntryBytes;
  std::vector<uint8_t> partial = after;
  for (const DirectoryChange& change : changes) {
    uint32_t shortSlot = change.first + change.count - 1;
    if (change.first / perSector == shortSlot / perSector) continue;  // one sector: one write
    if (change.created) {
      uint8_t* entry = slotIn(partial, shortSlot);
      const uint8_t* was = slotIn(cleared, shortSlot);
      if (was[0] == entryDeleted) {
        std::memcpy(entry, was, dirEntryBytes);
      } else {
        std::memset(entry, 0, dirEntryBytes);
        entry[0] = entryDeleted;
      }
      continue;
    }
    for (uint32_t slot = change.first; slot < shortSlot; ++slot) {
      if (slot / perSector != shortSlot / perSector) {
        std::memcpy(slotIn(partial, slot), slotIn(cleared, slot), dirEntryBytes);
      }
    }
  }
  step(std::move(partial));
  step(after);
  return steps;
}
