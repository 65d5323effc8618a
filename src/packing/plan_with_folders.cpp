// The plan of a disk whose files sit in folders.
//
// The weighing. A directory of E entries takes ceil(E / k) clusters, k entries a cluster, so a
// folder's cost is a step function of what is placed in it and a plan's cost is no sum of its
// files' costs. It becomes one once the directory being filled is counted in entries: a partial
// plan's state is, for each sum s of its files' clusters,
//   v = k * (clusters of the closed directories and of the open one) - free entries left in the
//       open directory's last cluster.
// Placing e entries in the open directory adds e to v, whether they fit its last cluster or
// need more (kG - f becomes kG - (f - e), or k(G + n) - (f + kn - e)); closing it wastes its free
// entries: v rounds up to a multiple of k; opening a new folder adds its . and .. (2), opening
// one on the disk takes its free entries off (-f, f <= k). Of two states of one sum the smaller
// v is never worse: it has no more clusters, and with as many no fewer free entries. So the
// weighing keeps, for every sum, the least v of each kind of state: it walks the folders, a
// folder's sub-folders first, then its own files in table order, with the folder left alone,
// its directory open, and rows for the entries its new sub-folders take in it (their count
// modulo k, whole clusters of them in v at once) while they are weighed; the rows join its
// directory before its own files. A new folder opened with no file only costs more than one left
// alone, so it is opened once before its files and each file is one step. The root does not
// grow: when its entries may not hold every root file and new top folder, the states keep a row
// for each count of root entries taken. A plan fits when s + v / k <= the free clusters; the
// best total is the largest such s. Nothing the weighing drops is better than what it keeps, so
// the best total is exact, up to two limits: a folder on the disk with more than a cluster of
// free entries counts one cluster of them (it may cost more than it does, never less), and when
// the root has several runs of free entries, the copies must find their places first-fit: the
// root's entries are weighed at all the free entries, then fewer while the plan's copies do not
// find their places, down to those any copies are sure to find (rootEntryBudget).
//
// The plan. Within folderExactSteps it is found by weighing again for each candidate from the
// last in table order: left out when the best total stands without it, else kept. That is the set
// of the best total whose last file comes earliest, then the one before it, as the flat plans
// choose. Past the steps, one weighing records which states each step improved, and the plan is
// followed back from the best total: a plan of the best total, the one the weighing met first.
// When that record does not fit its memory, each folder reserves the entries of all its new
// sub-folders and weighs its own files before them, and the root reserves the entries of all
// its new top folders before its own files, so that each sub-tree is weighed once (a folder may
// then count a cluster, the root entries, that its sub-folders would not have needed); and when
// even that record does not fit, the candidates at the end of the table are left out.

#include "packing/plan_with_folders.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "packing/fill_tables.h"
#include "packing/free_entry_runs.h"
#include "packing/literal_plan.h"
#include "packing/plan_within_entries.h"

namespace {

constexpr int32_t unreached = INT32_MAX / 4;
constexpr uint32_t noSlot = UINT32_MAX;
constexpr uint32_t noFile = UINT32_MAX;


// How the entries of new sub-folders in their parent are weighed: each counted when it is made,
// or all of them once the parent is placed.
enum class SubFolderEntries : uint8_t { counted, reserved };

// One step of the weighing: dst[s + shift] takes src[s] + add (rounded up to whole clusters)
// where that is less; `file` is the candidate the step places.
struct Op {
  uint32_t dst, src;
  uint16_t shift;
  uint32_t file;
  size_t record;  // its first word in the record
};

using Lanes = int32_t __attribute__((vector_size(16)));

inline Lanes loadLanes(const int32_t* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

inline int laneMask(Lanes less) {
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(less)));
#else
  return (less[0] & 1) | (less[1] & 2) | (less[2] & 4) | (less[3] & 8);
#endif
}

// Marks the sums first to first + 3 where `less` holds.
inline void markLanes(uint64_t* bits, int first, Lanes less) {
  const auto mask = static_cast<uint64_t>(laneMask(less));
  if (mask == 0) return;
  bits[first / 64] |= mask << (first % 64);
  if (first % 64 > 60) bits[first / 64 + 1] |= mask >> (64 - first % 64);
}

class FolderSums {
 public:
  FolderSums(const FolderTree& tree, uint16_t capacity, const std::vector<bool>& weighed)
      : tree_(tree), capacity_(capacity), perCluster_(std::max<int>(1, tree.entriesPerCluster)),
        children_(tree.folders.size()), filesOf_(tree.folders.size()),
        used_(tree.folders.size(), false), reserve_(tree.folders.size(), 0),
        weighed_(tree.files.size(), false) {
    for (size_t folder = 0; folder < tree.folders.size(); ++folder) {
      const uint16_t parent = tree.folders[folder].parent;
      (parent == inRoot ? tops_ : children_[parent]).push_back(static_cast<uint16_t>(folder));
    }
    for (size_t place = 0; place < tree.files.size(); ++place) {
      if (!weighed[place]) continue;
      weighed_[place] = true;
      const uint16_t folder = tree.files[place].folder;
      (folder == inRoot ? rootFiles_ : filesOf_[folder]).push_back(place);
      for (uint16_t up = folder; up != inRoot && !used_[up]; up = tree.folders[up].parent) {
        used_[up] = true;
        const PlanFolder& made = tree.folders[up];
        if (made.onDisk) continue;
        if (made.parent == inRoot) {
          topReserve_ += made.ownEntries;
        } else {
          reserve_[made.parent] += made.ownEntries;
        }
      }
    }
  }

  void setRootRows(size_t rows) { rootRows_ = rows; }
  void setSubFolderEntries(SubFolderEntries mode) { subFolders_ = mode; }
  // The candidates weighed: a candidate left out is weighed no more.
  std::vector<bool>& weighed() { return weighed_; }

  // The steps of one weighing, or `most` + 1 once they are more: counting stops there.
  size_t countSteps(size_t most) {
    dry_ = true;
    steps_ = 0;
    mostSteps_ = most;
    weigh();
    dry_ = false;
    return std::min(steps_, most + 1);
  }
  // True when the record of one weighing fits `bytes`.
  bool recordFits(size_t bytes) {
    const size_t stepBytes = static_cast<size_t>(sumWords()) * sizeof(uint64_t);
    return countSteps(bytes / stepBytes) <= bytes / stepBytes;
  }

  // The largest total of a plan of the candidates weighed that fits.
  int bestTotal(bool keepRecord) {
    recording_ = keepRecord;
    ops_.clear();
    record_.clear();
    spare_.clear();
    for (uint32_t slot = static_cast<uint32_t>(slots_.size()); slot-- > 0;) spare_.push_back(slot);
    const uint32_t final = weigh();
    const std::vector<int32_t>& states = slots_[final];
    for (int sum = capacity_; sum >= 0; --sum) {
      if (states[sum] <= perCluster_ * (capacity_ - sum)) {
        finalSlot_ = final;
        return sum;
      }
    }
    return -1;
  }

  // The plan of the total, followed back through the record of the last weighing.
  FolderPlan followBack(int total) const {
    FolderPlan plan;
    uint32_t slot = finalSlot_;
    int sum = total;
    for (size_t n = ops_.size(); n-- > 0;) {
      const Op& op = ops_[n];
      if (op.dst != slot || !(record_[op.record + sum / 64] >> (sum % 64) & 1)) continue;
      if (op.file != noFile) plan.push_back(op.file);
      slot = op.src;
      sum -= op.shift;
    }
    std::sort(plan.begin(), plan.end());
    return plan;
  }

 private:
  int sumWords() const { return capacity_ / 64 + 1; }

  uint32_t newSlot() {
    if (dry_) return 0;
    uint32_t slot;
    if (!spare_.empty()) {
      slot = spare_.back();
      spare_.pop_back();
    } else {
      slot = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back(capacity_ + 1u);
    }
    std::fill(slots_[slot].begin(), slots_[slot].end(), unreached);
    return slot;
  }

  void release(uint32_t slot) {
    if (!dry_ && slot != noSlot) spare_.push_back(slot);
  }

  uint64_t* startRecord(uint32_t dst, uint32_t src, uint16_t shift, uint32_t file) {
    if (!recording_) return nullptr;
    ops_.push_back({dst, src, shift, file, record_.size()});
    record_.resize(record_.size() + static_cast<size_t>(sumWords()), 0);
    return record_.data() + ops_.back().record;
  }

  // dst[s + shift] = min(dst[s + shift], src[s] + add); dst may be src.
  void step(uint32_t dst, uint32_t src, uint16_t shift, int32_t add, uint32_t file) {
    ++steps_;
    if (dry_ || shift > capacity_) return;
    const int32_t* from = slots_[src].data();
    if (src == dst) {
      scratch_ = slots_[src];
      from = scratch_.data();
    }
    int32_t* to = slots_[dst].data() + shift;
    uint64_t* bits = startRecord(dst, src, shift, file);
    const int count = capacity_ - shift + 1;
    const Lanes added = {add, add, add, add};
    int s = 0;
    for (; s + 4 <= count; s += 4) {
      const Lanes offered = loadLanes(from + s) + added;
      const Lanes held = loadLanes(to + s);
      const Lanes less = offered < held;
      const Lanes kept = (offered & less) | (held & ~less);
      std::memcpy(to + s, &kept, sizeof kept);
      if (bits != nullptr) markLanes(bits, s + shift, less);
    }
    for (; s < count; ++s) {
      if (from[s] + add >= to[s]) continue;
      to[s] = from[s] + add;
      if (bits != nullptr) bits[(s + shift) / 64] |= uint64_t{1} << ((s + shift) % 64);
    }
  }

  // dst[s] = min(dst[s], src[s] + add), rounded up to whole clusters when `close`.
  void merge(uint32_t dst, uint32_t src, int32_t add, bool close) {
    ++steps_;
    if (dry_) return;
    const int32_t* from = slots_[src].data();
    int32_t* to = slots_[dst].data();
    uint64_t* bits = startRecord(dst, src, 0, noFile);
    const int32_t k = perCluster_;
    const bool powerOfTwo = (k & (k - 1)) == 0;
    auto offer = [&](int32_t held) {
      if (held >= unreached / 2) return unreached;
      const int32_t offered = held + add;
      if (!close) return offered;
      if (offered <= 0) return 0;
      return powerOfTwo ? (offered + k - 1) & ~(k - 1) : (offered + k - 1) / k * k;
    };
    const int count = capacity_ + 1;
    int s = 0;
    if (powerOfTwo) {
      const Lanes added = {add, add, add, add}, none = {unreached, unreached, unreached, unreached};
      const Lanes half = none / 2, up = {k - 1, k - 1, k - 1, k - 1}, zero = {0, 0, 0, 0};
      for (; s + 4 <= count; s += 4) {
        const Lanes held = loadLanes(from + s);
        Lanes offered = held + added;
        if (close) {
          offered = (offered + up) & ~up;
          offered = offered & (offered > zero);
        }
        offered = (offered & (held < half)) | (none & (held >= half));
        const Lanes old = loadLanes(to + s);
        const Lanes less = offered < old;
        const Lanes kept = (offered & less) | (old & ~less);
        std::memcpy(to + s, &kept, sizeof kept);
        if (bits != nullptr) markLanes(bits, s, less);
      }
    }
    for (; s < count; ++s) {
      const int32_t offered = offer(from[s]);
      if (offered >= to[s]) continue;
      to[s] = offered;
      if (bits != nullptr) bits[s / 64] |= uint64_t{1} << (s % 64);
    }
  }

  // Puts src into rows[key]: as it is when the row is empty and nothing is added, else merged
  // (src released).
  void absorb(std::vector<uint32_t>& rows, size_t key, uint32_t src, int32_t add) {
    if (rows[key] == noSlot && add == 0) {
      rows[key] = src;
      return;
    }
    if (rows[key] == noSlot) rows[key] = newSlot();
    merge(rows[key], src, add, false);
    release(src);
  }

  uint32_t copyOf(uint32_t src) {
    const uint32_t copy = newSlot();
    merge(copy, src, 0, false);
    return copy;
  }

  // The entries a folder's directory starts from when it is opened: . and .. for a new one, less
  // its free entries for one on the disk.
  int32_t openingEntries(const PlanFolder& made) const {
    return made.onDisk ? -std::min<int32_t>(made.freeEntries, perCluster_) : 2;
  }

  // Weighs the folder's own files into its open directory `open`, each also from `alone` (the
  // states where the directory is not opened, read only) when that is given. Returns the states
  // with the directory closed, and those of `alone`.
  uint32_t weighFiles(uint16_t folder, uint32_t open, uint32_t alone, int32_t opening) {
    for (size_t place : filesOf_[folder]) {
      if (!weighed_[place]) continue;
      const PlanFile& file = tree_.files[place].file;
      const auto entries = static_cast<int32_t>(file.entries);
      const auto at = static_cast<uint32_t>(place);
      step(open, open, file.clusters, entries, at);
      if (alone != noSlot) step(open, alone, file.clusters, opening + entries, at);
    }
    uint32_t closed = newSlot();
    if (alone != noSlot) merge(closed, alone, 0, false);  // nothing added: no growth
    merge(closed, open, 0, true);
    release(open);
    return closed;
  }

  // The states of the sub-tree of `folder` with something placed in it, from the states `in`
  // (left as they are).
  uint32_t weighFolder(uint16_t folder, uint32_t in) {
    if (dry_ && steps_ > mostSteps_) return 0;  // counted enough
    return subFolders_ == SubFolderEntries::counted ? weighCounted(folder, in)
                                                    : weighReserved(folder, in);
  }

  // The sub-folders first, in rows keyed by 2 * (entries they took in this folder, modulo a
  // cluster's) + 1 when they took any, then the folder's own files.
  uint32_t weighCounted(uint16_t folder, uint32_t in) {
    const PlanFolder& made = tree_.folders[folder];
    const size_t keys = 2 * static_cast<size_t>(perCluster_);
    std::vector<uint32_t> rows(keys, noSlot);
    // A new folder's sub-folders are new: their states go into other rows, and `in` is only
    // read. A folder on the disk gathers its sub-folders' states in its first row too.
    rows[0] = made.onDisk ? copyOf(in) : in;
    for (uint16_t child : children_[folder]) {
      if (!used_[child]) continue;
      const PlanFolder& sub = tree_.folders[child];
      std::vector<uint32_t> next(keys, noSlot);
      for (size_t key = 0; key < keys; ++key) {
        if (rows[key] == noSlot) continue;
        const uint32_t placed = weighFolder(child, rows[key]);
        size_t target = key;
        int32_t add = 0;
        if (!sub.onDisk) {
          const int row = static_cast<int>(key / 2) + sub.ownEntries;
          target = static_cast<size_t>(row % perCluster_) * 2 + 1;
          add = perCluster_ * (row / perCluster_);
        }
        absorb(next, target, placed, add);
      }
      for (size_t key = 0; key < keys; ++key) {
        if (rows[key] != noSlot) absorb(next, key, rows[key], 0);
      }
      rows = std::move(next);
    }

    const int32_t opening = openingEntries(made);
    uint32_t alone = rows[0];
    const uint32_t open = newSlot();
    for (size_t key = 1; key < keys; key += 2) {
      if (rows[key] == noSlot) continue;
      merge(open, rows[key], opening + static_cast<int32_t>(key / 2), false);
      release(rows[key]);
    }
    // A new folder opened with no file only costs more than left alone: opening it once before
    // its files weighs each file in one step. (On the disk, no file may give back a cluster.)
    if (!made.onDisk) {
      merge(open, alone, opening, false);
      alone = noSlot;
    }
    const uint32_t closed = weighFiles(folder, open, alone, opening);
    if (made.onDisk) release(rows[0]);
    return closed;
  }

  // The folder's own files first, its directory opened with the entries of all its new
  // sub-folders, then the sub-folders on top: each sub-tree is weighed once.
  uint32_t weighReserved(uint16_t folder, uint32_t in) {
    const PlanFolder& made = tree_.folders[folder];
    const int32_t opening = openingEntries(made);
    const int32_t reserved = reserve_[folder];
    uint32_t open = newSlot();
    uint32_t alone = noSlot;  // on the disk: its directory not opened
    if (!made.onDisk || reserved > 0) {
      merge(open, in, opening + reserved, false);
    } else {
      alone = in;
    }
    uint32_t opened = weighFiles(folder, open, alone, opening);
    // On the disk with new sub-folders: the states without it opened, for its sub-folders on the
    // disk.
    uint32_t closed = made.onDisk && reserved > 0 ? copyOf(in) : noSlot;
    for (uint16_t child : children_[folder]) {
      if (!used_[child]) continue;
      const bool onDisk = tree_.folders[child].onDisk;
      for (uint32_t states : {opened, closed}) {
        if (states == noSlot || (states == closed && !onDisk)) continue;
        const uint32_t placed = weighFolder(child, states);
        merge(states, placed, 0, false);
        release(placed);
      }
    }
    if (closed != noSlot) {
      merge(opened, closed, 0, false);
      release(closed);
    }
    return opened;
  }

  // One weighing from the empty plan; the slot of its final states.
  uint32_t weigh() {
    std::vector<uint32_t> rows(rootRows_, noSlot);
    rows[0] = newSlot();
    if (!dry_) slots_[rows[0]][0] = 0;
    // Reserving, the new top folders' root entries are set aside for all of them, and each
    // top folder is weighed once, before the root's files.
    const bool reserveTops = subFolders_ == SubFolderEntries::reserved && rootRows_ > 1 &&
                             topReserve_ < rootRows_;
    for (uint16_t top : tops_) {
      if (!used_[top]) continue;
      const PlanFolder& made = tree_.folders[top];
      std::vector<uint32_t> next(rootRows_, noSlot);
      for (size_t key = 0; key < rootRows_; ++key) {
        if (rows[key] == noSlot) continue;
        const uint32_t placed = weighFolder(top, rows[key]);
        const bool takesEntries = rootRows_ > 1 && !made.onDisk && !reserveTops;
        const size_t target = key + (takesEntries ? made.ownEntries : 0);
        if (target < rootRows_) {
          absorb(next, target, placed, 0);
        } else {
          release(placed);
        }
      }
      for (size_t key = 0; key < rootRows_; ++key) {
        if (rows[key] != noSlot) absorb(next, key, rows[key], 0);
      }
      rows = std::move(next);
    }
    if (reserveTops && topReserve_ > 0) std::swap(rows[0], rows[topReserve_]);
    for (size_t place : rootFiles_) {
      if (!weighed_[place]) continue;
      const PlanFile& file = tree_.files[place].file;
      const size_t entries = rootRows_ > 1 ? file.entries : 0;
      for (size_t key = rootRows_ - std::min(rootRows_, entries); key-- > 0;) {
        if (rows[key] == noSlot) continue;
        if (rows[key + entries] == noSlot) rows[key + entries] = newSlot();
        step(rows[key + entries], rows[key], file.clusters, 0, static_cast<uint32_t>(place));
      }
    }
    const uint32_t final = newSlot();
    for (uint32_t row : rows) {
      if (row == noSlot) continue;
      merge(final, row, 0, false);
      release(row);
    }
    return final;
  }

  const FolderTree& tree_;
  const int capacity_;
  const int perCluster_;
  std::vector<std::vector<uint16_t>> children_;
  std::vector<uint16_t> tops_;
  std::vector<std::vector<size_t>> filesOf_;
  std::vector<size_t> rootFiles_;
  std::vector<bool> used_;       // the folder holds a weighed candidate beneath it
  std::vector<int> reserve_;     // the entries of its new sub-folders that hold candidates
  size_t topReserve_ = 0;        // the root entries of the new top folders that do
  std::vector<bool> weighed_;
  size_t rootRows_ = 1;
  SubFolderEntries subFolders_ = SubFolderEntries::counted;

  bool dry_ = false;
  bool recording_ = false;
  size_t steps_ = 0;
  size_t mostSteps_ = SIZE_MAX;
  std::vector<std::vector<int32_t>> slots_;
  std::vector<uint32_t> spare_;
  std::vector<int32_t> scratch_;
  std::vector<Op> ops_;
  std::vector<uint64_t> record_;
  uint32_t finalSlot_ = 0;
};

// Every candidate in the root: the plan computeFill makes of them.
FolderPlan flatPlan(const FolderTree& tree, uint16_t capacity) {
  std::vector<PlanFile> files;
  for (size_t place = 0; place < tree.files.size(); ++place) {
    PlanFile file = tree.files[place].file;
    file.file = static_cast<uint16_t>(place);
    if (file.clusters > capacity) file.clusters = 0;
    files.push_back(file);
  }
  std::vector<PlanFile> plan = literalPlanOf(files, capacity);
  if (!placesFirstFit(entriesInTableOrder(plan), tree.rootRuns)) {
    plan = planForRuns(PlanProgress{}, files, capacity, tree.rootRuns);
  }
  FolderPlan places;
  for (const PlanFile& file : plan) places.push_back(file.file);
  std::sort(places.begin(), places.end());
  return places;
}

uint16_t topFolderOf(const FolderTree& tree, uint16_t folder) {
  while (tree.folders[folder].parent != inRoot) folder = tree.folders[folder].parent;
  return folder;
}

// The root entries the weighing keeps rows for: none (1 row) when the root's candidates and new
// top folders all fit `budget` together, else rows 0 to the budget.
size_t rootRowsFor(const FolderTree& tree, const std::vector<bool>& weighed, uint16_t budget) {
  std::vector<bool> counted(tree.folders.size(), false);
  uint32_t demand = 0;
  for (size_t place = 0; place < tree.files.size(); ++place) {
    if (!weighed[place]) continue;
    const FolderFile& file = tree.files[place];
    if (file.folder == inRoot) {
      demand += file.file.entries;
      continue;
    }
    const uint16_t top = topFolderOf(tree, file.folder);
    if (!counted[top] && !tree.folders[top].onDisk) demand += tree.folders[top].ownEntries;
    counted[top] = true;
  }
  return demand <= budget ? 1 : budget + size_t{1};
}

// The first `count` of the candidates weighed.
std::vector<bool> firstWeighed(std::vector<bool> weighed, size_t count) {
  for (size_t place = 0; place < weighed.size(); ++place) {
    if (!weighed[place]) continue;
    if (count == 0) {
      weighed[place] = false;
    } else {
      --count;
    }
  }
  return weighed;
}

FolderSums sumsOf(const FolderTree& tree, uint16_t capacity, const std::vector<bool>& weighed,
                  size_t rootRows, SubFolderEntries subFolders) {
  FolderSums sums(tree, capacity, weighed);
  sums.setRootRows(rootRows);
  sums.setSubFolderEntries(subFolders);
  return sums;
}

FolderPlan planWithRows(const FolderTree& tree, uint16_t capacity,
                        const std::vector<bool>& weighed, size_t rootRows, long exactSteps,
                        size_t recordBytes) {
  FolderSums sums = sumsOf(tree, capacity, weighed, rootRows, SubFolderEntries::counted);
  const size_t count = static_cast<size_t>(std::count(weighed.begin(), weighed.end(), true));
  // Weighing again for each candidate: within the steps when one weighing takes at most these.
  const double perWeighing = (capacity + 1.0) * (static_cast<double>(count) + 1.0);
  const auto exactWeighing = static_cast<size_t>(static_cast<double>(exactSteps) / perWeighing);
  if (sums.countSteps(exactWeighing) <= exactWeighing) {
    // A candidate that a plan of the best total may do without goes; the others are the plan
    // (a best plan without one of them would have let it go when it was weighed).
    const int best = sums.bestTotal(false);
    std::vector<bool>& kept = sums.weighed();
    for (size_t place = kept.size(); place-- > 0;) {
      if (!kept[place]) continue;
      kept[place] = false;
      if (sums.bestTotal(false) != best) kept[place] = true;
    }
    FolderPlan plan;
    for (size_t place = 0; place < kept.size(); ++place) {
      if (kept[place]) plan.push_back(place);
    }
    return plan;
  }
  auto follow = [](FolderSums& weighing) {
    const int best = weighing.bestTotal(true);
    return best <= 0 ? FolderPlan{} : weighing.followBack(best);
  };
  if (sums.recordFits(recordBytes)) return follow(sums);
  const SubFolderEntries reserved = SubFolderEntries::reserved;
  auto fits = [&](size_t kept) {
    return sumsOf(tree, capacity, firstWeighed(weighed, kept), rootRows, reserved)
        .recordFits(recordBytes);
  };
  // The most candidates, the first in table order, whose record fits.
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  FolderSums kept = sumsOf(tree, capacity, firstWeighed(weighed, low), rootRows, reserved);
  return follow(kept);
}

}  // namespace

FolderPlan planWithFolders(const FolderTree& tree, long exactSteps, size_t recordBytes) {
  const uint16_t capacity = tableCapacity(tree.freeClusters);
  const bool flat = std::all_of(tree.files.begin(), tree.files.end(),
                                [](const FolderFile& file) { return file.folder == inRoot; });
  if (flat) return flatPlan(tree, capacity);

  // The candidates a plan may take: within the capacity, and in the root within its longest run
  // (a root file by its entries, a sub-folder's file by its new top folder's).
  const uint16_t longest = longestRun(tree.rootRuns);
  std::vector<bool> weighed(tree.files.size(), false);
  uint16_t most = 1;
  for (size_t place = 0; place < tree.files.size(); ++place) {
    const FolderFile& file = tree.files[place];
    if (file.file.clusters == 0 || file.file.clusters > capacity) continue;
    uint16_t rootEntries = file.file.entries;
    if (file.folder != inRoot) {
      const PlanFolder& top = tree.folders[topFolderOf(tree, file.folder)];
      rootEntries = top.onDisk ? 0 : top.ownEntries;
    }
    if (rootEntries > longest) continue;
    weighed[place] = true;
    most = std::max(most, rootEntries);
  }
  // All the free entries first; while the copies do not then find their places in the runs,
  // fewer (one less, then two, four, ... less), down to what any copies are sure to find.
  const uint16_t all = runEntries(tree.rootRuns);
  const uint16_t sure = rootEntryBudget(tree.rootRuns, most);
  for (uint32_t less = 0;; less = less == 0 ? 1 : 2 * less) {
    const uint16_t entries = all > sure + less ? static_cast<uint16_t>(all - less) : sure;
    FolderPlan plan = planWithRows(tree, capacity, weighed, rootRowsFor(tree, weighed, entries),
                                   exactSteps, recordBytes);
    if (entries == sure || fitsFolderDisk(tree, plan)) return plan;
  }
}
