#include "literal_planner.h"

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "settings/run_state.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"

namespace {

// True when file is found at capacity itself or along the set that capacity minus the file's
// clusters records (the test that keeps a file from being counted twice).
bool isOnChain(uint16_t capacity, uint16_t file) {
  uint16_t clusters = fileTable[file].clusters;
  uint16_t at = capacity;
  bool firstStepTaken = false;
  while (at != 0) {
    if (lastFile[at] == file) return true;
    if (!firstStepTaken) {
      if (clusters > at) return false;  // no set lies below capacity 0
      at = static_cast<uint16_t>(at - clusters);
      firstStepTaken = true;
    } else {
      uint16_t next = restCapacity[at];
      if (next >= at) return false;  // chains only descend; anything else is no chain
      at = next;
    }
  }
  return false;
}

}  // namespace

std::vector<uint16_t> literalFill() {
  std::vector<uint16_t> shown;
  uint16_t capacity = freeClusters;
  for (uint16_t j = 0; j <= capacity; ++j) bestFill[j] = lastFile[j] = restCapacity[j] = 0;
  uint16_t lastChange = 0;
  for (uint16_t i = 1; i <= fileCount; ++i) {
    if (!isCandidate(i)) continue;
    shown.push_back(i);
    uint16_t k = fileTable[i].clusters;
    for (uint32_t j = k; j <= capacity; ++j) {
      uint16_t v = static_cast<uint16_t>(bestFill[j - k] + k);
      if (!(static_cast<int16_t>(v) > static_cast<int16_t>(bestFill[j]))) continue;
      if (isOnChain(static_cast<uint16_t>(j), i)) {
        bestFill[j] = bestFill[j - 1];
        lastFile[j] = lastFile[j - 1];
        restCapacity[j] = restCapacity[j - 1];
      } else {
        bestFill[j] = v;
        if (bestFill[j - 1] != bestFill[j]) lastChange = static_cast<uint16_t>(j);
        lastFile[j] = i;
        restCapacity[j] = static_cast<uint16_t>(lastChange - k);
      }
    }
    if (bestFill[capacity] == capacity) break;
  }
  return shown;
}
