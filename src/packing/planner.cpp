#include "packing/planner.h"

#include <cstring>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "packing/fill_tables.h"
#include "settings/run_state.h"

namespace {

// A count that was cut to 16 bits would let a large file pass for a small one: such a file is
// treated as too large for any disk. A cluster size of 0 means no disk has been checked.
bool countIsTruncated(const FileEntry& entry) {
  return clusterBytes != 0 &&
         static_cast<uint32_t>(entry.clusters) * clusterBytes < static_cast<uint32_t>(entry.size);
}

// Eight words side by side; GCC and Clang compile operations on them to vector instructions
// wherever the target has them.
using Words = uint16_t __attribute__((vector_size(16)));
using SignedWords = int16_t __attribute__((vector_size(16)));
constexpr int wordsPerStep = static_cast<int>(sizeof(Words) / sizeof(uint16_t));

Words loadWords(const uint16_t* from) {
  Words words;
  std::memcpy(&words, from, sizeof words);
  return words;
}

void storeWords(uint16_t* to, Words words) { std::memcpy(to, &words, sizeof words); }

Words spread(uint16_t value) {
  return Words{value, value, value, value, value, value, value, value};
}

// One file's pass over the capacities. Written as an upward walk, the pass takes
// v = bestFill[j - k] + k with bestFill[j - k] possibly already raised by this file, and when
// the chain test finds this file in the set of j - k it copies the record of j - 1 instead of
// placing. Three facts make that walk equal to this downward update, record for record:
// - a rest capacity always points at an exactly full capacity, whose record no later file can
//   beat, so every chain is fixed once written and descends by file number; the chain test is
//   therefore true exactly when j - k has taken this file in this pass;
// - records are equal along each run of equal fills (record j = record bestFill[j]), so the
//   record copied from j - 1 is the one that the old bestFill[j - k] + k gives, or the old
//   record of j when that is no better;
// - at a placement, lastChange is the capacity where the new fill first appears, which is
//   the old bestFill[j - k] + k, so the rest capacity is the old bestFill[j - k].
// Downward, bestFill[j - k] still holds its old value when j is updated, so no chain test is
// needed. Sums and comparison stay 16-bit and signed as in the walk; fills never exceed 6000.
//
// The update of capacity j reads only capacity j - k, which a downward pass writes later, so
// eight neighbouring capacities can be updated at once: their reads are loaded before their
// writes are stored, and the capacities below them are not written yet.
void placeFile(uint16_t file, uint16_t clusters, uint16_t capacity) {
  // A file of 0 clusters never raises a fill; a file larger than the capacity has no capacity
  // to try.
  if (clusters == 0 || clusters > capacity) return;
  uint16_t* fill = bestFill;
  uint16_t* last = lastFile;
  uint16_t* rest = restCapacity;
  const Words added = spread(clusters);
  const Words placed = spread(file);
  int j = capacity;
  for (; j - (wordsPerStep - 1) >= clusters; j -= wordsPerStep) {
    int low = j - (wordsPerStep - 1);
    Words before = loadWords(fill + low - clusters);
    Words current = loadWords(fill + low);
    Words v = before + added;
    Words better = reinterpret_cast<Words>(reinterpret_cast<SignedWords>(v) >
                                           reinterpret_cast<SignedWords>(current));
    storeWords(fill + low, (v & better) | (current & ~better));
    storeWords(last + low, (placed & better) | (loadWords(last + low) & ~better));
    storeWords(rest + low, (before & better) | (loadWords(rest + low) & ~better));
  }
  for (; j >= clusters; --j) {
    uint16_t before = fill[j - clusters];
    uint16_t v = static_cast<uint16_t>(before + clusters);
    if (static_cast<int16_t>(v) > static_cast<int16_t>(fill[j])) {
      fill[j] = v;
      last[j] = file;
      rest[j] = before;
    }
  }
}

}  // namespace

uint16_t planCapacity() {
  constexpr uint16_t lastWord = fillTableWords - 1;
  return freeClusters < lastWord ? freeClusters : lastWord;
}

void computeFill(const PlanProgress& progress) {
  if (progress.started) progress.started();
  uint16_t capacity = planCapacity();
  for (uint16_t j = 0; j <= capacity; ++j) {
    bestFill[j] = 0;
    lastFile[j] = 0;
    restCapacity[j] = 0;
  }
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (!isCandidate(file)) continue;
    if (progress.placing) progress.placing(file);
    const FileEntry& entry = fileTable[file];
    if (!countIsTruncated(entry)) placeFile(file, entry.clusters, capacity);
    if (bestFill[capacity] == capacity) break;  // exactly full: no later file can do better
  }
}

int32_t readBackPlan() {
  placedCount = 0;
  int32_t planBytes = 0;
  uint16_t at = planCapacity();
  while (at > 0) {
    uint16_t file = lastFile[at];
    if (file == 0) break;
    FileEntry& entry = fileTable[file];
    ++placedCount;
    planBytes += static_cast<int32_t>(static_cast<uint32_t>(entry.clusters) * clusterBytes);
    entry.flags |= flagPlaced;
    uint16_t next = restCapacity[at];
    if (next >= at) break;
    at = next;
  }
  return planBytes;
}
