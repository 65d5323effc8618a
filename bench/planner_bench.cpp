// The planner beside a plain 0/1 subset-sum over one 16-bit array of the same size, on 2000
// files and capacity 6000 in five size distributions. Prints one ratio line per distribution:
// the planner's time over the plain loop's time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "settings/run_state.h"
#include "settings/options.h"
#include "packing/fill_tables.h"
#include "copyrun/plan_step.h"
#include "packing/planner.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "timing_reporter.h"

namespace {

struct Distribution {
  const char* name;
  uint16_t capacity;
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
    return std::vector<Distribution>{
        {"uniform-small", 6000, generate([&](int) { return uniform(1, 20); })},
        {"uniform-to-capacity", 6000, generate([&](int) { return uniform(1, 6000); })},
        {"all-equal", 6000, generate([](int) { return uint16_t{7}; })},  // never exactly full
        {"many-tiny", 6000, generate([&](int) { return uniform(1, 3); })},
        // 1000 files of one cluster, then files of 3000, 3001, ... 3999 clusters: every larger
        // file improves a long run of capacities whose sets hold the 1000 small files, so each
        // chain test of the upward walk runs 1000 steps (about 1.5e9 steps in all).
        {"long-chains", 6000,
         generate([](int n) { return static_cast<uint16_t>(n < 1000 ? 1 : 2000 + n); })},
    };
  }();
  return all;
}

uint16_t fillWords[3][fillTableWords];
uint16_t plainWords[fillTableWords];

void loadTable(const Distribution& distribution) {
  resetVideo();
  screenBuffer = screenMemory();
  options = Options{};
  options.filterMode = filterMasks;  // "*.*": every file is a candidate
  bestFill = fillWords[0];
  lastFile = fillWords[1];
  restCapacity = fillWords[2];
  clusterBytes = 512;
  freeClusters = distribution.capacity;
  fileCount = static_cast<uint16_t>(distribution.clusters.size());
  for (uint16_t n = 1; n <= fileCount; ++n) {
    FileEntry& entry = fileTable[n];
    entry = FileEntry{};
    std::snprintf(entry.name, sizeof entry.name, "F%u", static_cast<unsigned>(n % 10000));
    entry.clusters = distribution.clusters[n - 1u];
    entry.size = static_cast<int32_t>(entry.clusters) * clusterBytes;
  }
}

// The floor: each file once, capacities downward, the best fill of each capacity kept. It stops
// where the planner stops, at an exactly full capacity, so both do the same passes.
void plainSubsetSum(const std::vector<uint16_t>& clusters, uint16_t capacity) {
  for (uint32_t j = 0; j <= capacity; ++j) plainWords[j] = 0;
  for (uint16_t k : clusters) {
    for (int j = capacity; j >= k; --j) {
      uint16_t v = static_cast<uint16_t>(plainWords[j - k] + k);
      if (v > plainWords[j]) plainWords[j] = v;
    }
    if (plainWords[capacity] == capacity) break;
  }
}

void planner(benchmark::State& state, const Distribution* distribution) {
  loadTable(*distribution);
  for (auto _ : state) {
    computeFill(planProgressLines);
    benchmark::DoNotOptimize(bestFill[distribution->capacity]);
  }
  state.counters["fill"] = bestFill[distribution->capacity];
}

void plainDp(benchmark::State& state, const Distribution* distribution) {
  for (auto _ : state) {
    plainSubsetSum(distribution->clusters, distribution->capacity);
    benchmark::DoNotOptimize(plainWords[distribution->capacity]);
  }
  state.counters["fill"] = plainWords[distribution->capacity];
}

}  // namespace

int main(int argc, char** argv) {
  for (const Distribution& distribution : distributions()) {
    benchmark::RegisterBenchmark((std::string("planner/") + distribution.name).c_str(), planner,
                                 &distribution)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("plainDp/") + distribution.name).c_str(), plainDp,
                                 &distribution)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Distribution& distribution : distributions()) {
    std::optional<double> ratio = reporter.ratio(std::string("planner/") + distribution.name,
                                                 std::string("plainDp/") + distribution.name);
    if (ratio) std::printf("planner %s: %.2fx plain DP\n", distribution.name, *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
