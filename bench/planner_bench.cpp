// The planner beside two floors that find only the best total, never a set, on 2000 files and
// capacity 6000: five size distributions without a root limit, and one whose plan the 224 root
// entries of a 1.44 MB floppy limit. The floors:
// - bitset: word-parallel reachability, the sums reached as bits of 64-bit words, a file's step
//   a shift and an or; under the root limit row e holds the sums reached with exactly e entries,
//   and each shift goes no higher than that row's own largest sum raised;
// - bare DP: the best fill of every capacity in signed 16-bit words, which GCC vectorizes (one
//   row per entry count under the root limit).
// Both stop where the planner stops, at an exactly full capacity. The planner runs as computeFill
// (the literal plan, then the plan within the entries when it needs more) without progress lines,
// every file tagged. Then a disk of a series: 2000 files shaped like a folder of documents and
// icons (sizes from 300 bytes to 300 KB, spread evenly on a log scale, names of 1 to 5 root
// entries) planned for the fewest 1.44 MB disks, beside the plan of the same disk without a
// series (root-limited). And the first disk of a small series, planned exactly: the 14 files of
// a 720 KB series whose long names make the root bind, at the most files of the exact plan.
// Prints the median time of repetitions (plain text unless on a terminal), then the ratios
// (lower is better):
//   planner <distribution>: <ratio>x bitset
//   planner <distribution>: <ratio>x bare DP
//   series plan: <ratio>x one disk's plan

#include <benchmark/benchmark.h>


#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "timing_reporter.h"

namespace {

struct Distribution {
  const char* name;
  uint16_t capacity;
  uint16_t entries;  // free root entries, noRootEntryLimit for none; one entry a file
  std::vector<uint16_t> clusters;
};

std::vector<uint16_t> generate(const std::function<uint16_t(int)>& sizeOf) {
  std::vector<uint16_t> clusters(maxFiles);
  for (int n = 0; n < maxFiles; ++n) clusters[static_cast<size_t>(n)] = sizeOf(n);
  return clusters;
}

const std::vector<Distribution>& distributions() {
  static const std::vector<Distribution> all = [] {
    std::mt19937 random(1991);
    auto uniform = [&random](uint32_t low, uint32_t high) {
      return static_cast<uint16_t>(low + random() % (high - low + 1));
    };
    constexpr uint16_t none = noRootEntryLimit;
    return std::vector<Distribution>{
        {"uniform-small", 6000, none, generate([&](int) { return uniform(1, 20); })},
        {"uniform-to-capacity", 6000, none, generate([&](int) { return uniform(1, 6000); })},
        {"all-equal", 6000, none, generate([](int) { return uint16_t{7}; })},  // never full
        {"many-tiny", 6000, none, generate([&](int) { return uniform(1, 3); })},
        // 1000 files of one cluster, then files of 3000, 3001, ... 3999 clusters.
        {"long-chains", 6000, none,
         generate([](int n) { return static_cast<uint16_t>(n < 1000 ? 1 : 2000 + n); })},
        // The literal plan fills the disk with some 570 files; 224 entries allow 224 of them,
        // and no 224 files fill the disk, so every file is considered in every entry count.
        {"root-limited", 6000, 224, generate([&](int) { return uniform(1, 20); })},
    };
  }();
  return all;
}

uint16_t fillWords[3][fillTableWords];

void loadTable(const Distribution& distribution) {
  resetVideo();
  screenBuffer = screenMemory();
  options = Options{};
  // Every file tagged: the candidate test is the tag's bit, and the time is the planner's own.
  options.filterMode = filterTags;
  bestFill = fillWords[0];
  lastFile = fillWords[1];
  restCapacity = fillWords[2];
  clusterBytes = 512;
  freeClusters = distribution.capacity;
  freeRootEntries = distribution.entries;
  fileCount = static_cast<uint16_t>(distribution.clusters.size());
  for (uint16_t n = 1; n <= fileCount; ++n) {
    FileEntry& entry = fileTable[n];
    entry = FileEntry{};
    std::snprintf(entry.name, sizeof entry.name, "F%u", static_cast<unsigned>(n % 10000));
    entry.clusters = distribution.clusters[n - 1u];
    entry.size = static_cast<int32_t>(entry.clusters) * clusterBytes;
    entry.flags = flagTagged;
  }
}

int rowsOf(const Distribution& distribution) {
  return distribution.entries == noRootEntryLimit ? 1 : distribution.entries + 1;
}

// The bitset floor. A row is the sums 0 to the capacity in words of 64 bits behind a word that
// stays 0; row e the sums of sets within e entries.
using WordPair = uint64_t __attribute__((vector_size(16)));
constexpr int rowWords = 6000 / 64 + 1;
constexpr int rowStride = rowWords + 1;
std::vector<uint64_t> sumRows;

WordPair loadPair(const uint64_t* from) {
  WordPair pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}

// `to` |= `from` shifted up by `shift` bits, words `top` down to shift / 64, two at a time;
// downward, so that `from` may be `to`.
void orShifted(uint64_t* to, const uint64_t* from, int top, uint64_t topMask, uint16_t shift) {
  const int skip = shift / 64;
  const unsigned bits = shift % 64, down = 63 - bits;
  to[top] |= ((from[top - skip] << bits) | ((from[top - skip - 1] >> down) >> 1)) & topMask;
  int word = top - 1;
  for (; word > skip; word -= 2) {
    WordPair high = loadPair(from + (word - 1 - skip));
    WordPair low = loadPair(from + (word - 2 - skip));
    WordPair result = loadPair(to + (word - 1)) | (high << bits) | ((low >> down) >> 1);
    std::memcpy(to + (word - 1), &result, sizeof result);
  }
  if (word == skip) to[word] |= (from[0] << bits) | ((from[-1] >> down) >> 1);
}

uint16_t bitsetBestTotal(const Distribution& distribution) {
  const uint16_t capacity = distribution.capacity;
  const int rows = rowsOf(distribution);
  const int lastWord = capacity / 64;
  const uint64_t lastMask =
      capacity % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (capacity % 64 + 1)) - 1;
  sumRows.assign(static_cast<size_t>(rows) * rowStride, 0);
  auto row = [](int e) { return sumRows.data() + static_cast<size_t>(e) * rowStride + 1; };
  auto full = [capacity](const uint64_t* sums) {
    return (sums[capacity / 64] >> (capacity % 64)) & 1;
  };
  row(0)[0] = 1;
  if (rows == 1) {
    uint64_t* top = row(0);
    int reach = 0;  // the largest sum reached so far
    for (uint16_t k : distribution.clusters) {
      if (k == 0 || k > capacity) continue;
      reach = std::min<int>(capacity, reach + k);
      const int topWord = reach / 64;
      orShifted(top, top, topWord, topWord == lastWord ? lastMask : ~uint64_t{0}, k);
      if (full(top)) break;
    }
    int word = lastWord;
    while (top[word] == 0) --word;
    return static_cast<uint16_t>(word * 64 + 63 - std::countl_zero(top[word]));
  }
  // Row e: the sums of exactly e entries (one a file); reach[e] its largest, -1 while empty.
  std::vector<int> reach(static_cast<size_t>(rows), -1);
  reach[0] = 0;
  bool exactlyFull = false;
  for (uint16_t k : distribution.clusters) {
    if (k == 0 || k > capacity) continue;
    for (int e = rows - 1; e >= 1; --e) {
      if (reach[static_cast<size_t>(e - 1)] < 0) continue;
      const int raised = std::min<int>(capacity, reach[static_cast<size_t>(e - 1)] + k);
      const int topWord = raised / 64;
      orShifted(row(e), row(e - 1), topWord, topWord == lastWord ? lastMask : ~uint64_t{0}, k);
      reach[static_cast<size_t>(e)] = std::max(reach[static_cast<size_t>(e)], raised);
      exactlyFull = exactlyFull || (raised == capacity && full(row(e)));
    }
    if (exactlyFull) break;
  }
  int best = 0;
  for (int e = 0; e < rows; ++e) {
    const uint64_t* sums = row(e);
    for (int word = std::max(reach[static_cast<size_t>(e)], 0) / 64; word >= 0; --word) {
      if (sums[word] == 0) continue;
      best = std::max(best, word * 64 + 63 - std::countl_zero(sums[word]));
      break;
    }
  }
  return static_cast<uint16_t>(best);
}

// The bare DP floor: row e holds the best fill of every capacity within e entries.
std::vector<int16_t> fillRows;

uint16_t bareBestTotal(const Distribution& distribution) {
  const int capacity = distribution.capacity;
  const int rows = rowsOf(distribution);
  fillRows.assign(static_cast<size_t>(rows) * (capacity + 1), 0);
  int16_t* top = fillRows.data() + static_cast<size_t>(rows - 1) * (capacity + 1);
  for (uint16_t clusters : distribution.clusters) {
    const int k = clusters;
    if (k == 0 || k > capacity) continue;
    for (int e = rows - 1; e >= (rows == 1 ? 0 : 1); --e) {
      int16_t* fill = fillRows.data() + static_cast<size_t>(e) * (capacity + 1);
      const int16_t* from = rows == 1 ? fill : fill - (capacity + 1);
      for (int j = capacity; j >= k; --j) {
        fill[j] = std::max(fill[j], static_cast<int16_t>(from[j - k] + k));
      }
    }
    if (top[capacity] == capacity) break;
  }
  return static_cast<uint16_t>(top[capacity]);
}

void planner(benchmark::State& state, const Distribution* distribution) {
  loadTable(*distribution);
  for (auto _ : state) {
    computeFill(PlanProgress{});
    benchmark::DoNotOptimize(lastFile[distribution->capacity]);
  }
  state.counters["fill"] = readBackPlan() / clusterBytes;
}

void bitset(benchmark::State& state, const Distribution* distribution) {
  uint16_t total = 0;
  for (auto _ : state) {
    total = bitsetBestTotal(*distribution);
    benchmark::DoNotOptimize(total);
  }
  state.counters["fill"] = total;
}

void bareDp(benchmark::State& state, const Distribution* distribution) {
  uint16_t total = 0;
  for (auto _ : state) {
    total = bareBestTotal(*distribution);
    benchmark::DoNotOptimize(total);
  }
  state.counters["fill"] = total;
}

// The series folder: 2000 files in three groups, in an order of their own, as the file table
// holds them after a 1.44 MB disk's check (clusters of 512 bytes, root entries of their names).
struct SeriesFolder {
  std::vector<int32_t> sizes;
  std::vector<uint8_t> entries;
};

const SeriesFolder& seriesFolder() {
  static const SeriesFolder folder = [] {
    std::mt19937 random(600);
    struct Group {
      int files;
      double smallest, largest;  // bytes
      int shortestName, longestName;
    };
    const Group groups[] = {{1067, 300, 60000, 20, 45}, {600, 1000, 16000, 8, 25},
                            {333, 4000, 300000, 20, 40}};
    std::vector<std::pair<int32_t, uint8_t>> files;
    for (const Group& group : groups) {
      std::uniform_real_distribution<double> logSize(std::log(group.smallest),
                                                     std::log(group.largest));
      std::uniform_int_distribution<int> nameLength(group.shortestName, group.longestName);
      for (int n = 0; n < group.files; ++n) {
        // A long name takes one entry for every 13 characters beside its short entry.
        int parts = (nameLength(random) + 12) / 13;
        files.push_back({static_cast<int32_t>(std::exp(logSize(random))),
                         static_cast<uint8_t>(1 + parts)});
      }
    }
    std::shuffle(files.begin(), files.end(), random);
    SeriesFolder shaped;
    for (const auto& [size, entries] : files) {
      shaped.sizes.push_back(size);
      shaped.entries.push_back(entries);
    }
    return shaped;
  }();
  return folder;
}

void loadSeriesFolder(uint16_t diskNumber) {
  const SeriesFolder& folder = seriesFolder();
  Distribution blank{"series", 2847, 224, {}};
  for (int32_t size : folder.sizes) {
    blank.clusters.push_back(static_cast<uint16_t>((size + 511) / 512));
  }
  loadTable(blank);
  for (uint16_t n = 1; n <= fileCount; ++n) {
    fileTable[n].size = folder.sizes[n - 1u];
    fileTable[n].rootEntries = folder.entries[n - 1u];
  }
  freeRootRuns = {224};
  options.priority = priorityStandard;  // the folder's own order
  seriesDiskNumber = diskNumber;
  blankDiskClusters = 2847;
  blankDiskRootEntries = 224;
}

// One disk of the series (diskNumber 1) or the same disk as none (0), whose literal plan would
// take more than its 224 root entries (the counter literalEntries).
void seriesDisk(benchmark::State& state, uint16_t diskNumber) {
  loadSeriesFolder(diskNumber);
  for (auto _ : state) {
    computeFill(PlanProgress{});
    benchmark::DoNotOptimize(lastFile[2847]);
  }
  state.counters["fill"] = readBackPlan() / clusterBytes;
  state.counters["files"] = placedCount;
  state.counters["disksAfter"] = disksAfterThis;
  freeRootEntries = noRootEntryLimit;
  seriesDiskNumber = 0;
  computeFill(PlanProgress{});
  uint32_t literalEntries = 0;
  for (uint16_t at = 2847; at > 0 && lastFile[at] != 0; at = restCapacity[at]) {
    literalEntries += fileTable[lastFile[at]].rootEntries;
  }
  state.counters["literalEntries"] = literalEntries;
}

// The first disk of a series of 14 files on 720 KB disks (713 clusters of 1 KB, 112 root entries),
// with its forecast of 3 disks (the counter disksAfter).
void smallSeriesDisk(benchmark::State& state) {
  const std::pair<uint16_t, uint8_t> files[] = {
      {22, 18}, {203, 1},  {195, 1},  {295, 1},  {272, 21}, {28, 18}, {296, 1},
      {13, 17}, {309, 16}, {15, 17}, {185, 14}, {8, 15},   {249, 13}, {15, 15}};
  Distribution disk{"small series", 713, 112, {}};
  for (const auto& [clusters, entries] : files) disk.clusters.push_back(clusters);
  loadTable(disk);
  clusterBytes = 1024;
  for (uint16_t n = 1; n <= fileCount; ++n) {
    fileTable[n].size = static_cast<int32_t>(fileTable[n].clusters) * clusterBytes;
    fileTable[n].rootEntries = files[n - 1u].second;
  }
  freeRootRuns = {112};
  seriesDiskNumber = 1;
  blankDiskClusters = 713;
  blankDiskRootEntries = 112;
  for (auto _ : state) {
    computeFill(PlanProgress{});
    benchmark::DoNotOptimize(lastFile[713]);
  }
  state.counters["disksAfter"] = disksAfterThis;
  seriesDiskNumber = 0;
}

}  // namespace

int main(int argc, char** argv) {
  using Bench = void (*)(benchmark::State&, const Distribution*);
  const std::pair<const char*, Bench> kinds[] = {
      {"planner/", planner}, {"bitset/", bitset}, {"bareDp/", bareDp}};
  for (const Distribution& distribution : distributions()) {
    for (const auto& [kind, bench] : kinds) {
      benchmark::RegisterBenchmark((std::string(kind) + distribution.name).c_str(), bench,
                                   &distribution)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.1)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
  }
  for (const auto& [name, diskNumber] : {std::pair{"seriesPlan", 1}, {"oneDiskPlan", 0}}) {
    benchmark::RegisterBenchmark(name, seriesDisk, static_cast<uint16_t>(diskNumber))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("smallSeriesPlan", smallSeriesDisk)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.1)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
  TimingReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;
  for (const Distribution& distribution : distributions()) {
    const std::string planned = std::string("planner/") + distribution.name;
    for (const auto& [base, shown] : {std::pair{"bitset/", "bitset"}, {"bareDp/", "bare DP"}}) {
      std::optional<double> ratio = reporter.ratio(planned, base + std::string(distribution.name));
      if (ratio) std::printf("planner %s: %.2fx %s\n", distribution.name, *ratio, shown);
    }
  }
  if (std::optional<double> ratio = reporter.ratio("seriesPlan", "oneDiskPlan")) {
    std::printf("series plan: %.2fx one disk's plan\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
