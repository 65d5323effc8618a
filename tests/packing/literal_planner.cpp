#include "literal_planner.h"

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "copyrun/run_state.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"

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
