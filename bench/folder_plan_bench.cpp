// The plan of a blank 1.44 MB disk (2847 clusters of 512 bytes, 16 entries a cluster, 224 root
// entries) from 2000 files in 200 folders: 20 top folders, each with 9 sub-folders, 10 files in
// every folder (sizes from 300 bytes to 300 KB, spread evenly on a log scale, names of 1 to 5
// entries, folder names of 1 to 3). Beside it the flat plan of the same files, all in the root,
// as computeFill makes it without a root limit (the literal plan). Prints the median times of
// repetitions (plain text unless on a terminal), then
//   folder plan: <ratio>x flat plan
// (lower is better; the aim is 10x or less).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include "catalogue/file_table.h"
#include "packing/fill_tables.h"
#include "packing/folder_costs.h"
#include "packing/plan_with_folders.h"
#include "packing/planner.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "timing_reporter.h"

namespace {

constexpr uint16_t diskClusters = 2847;

const FolderTree& folderTree() {
  static const FolderTree tree = [] {
    std::mt19937 random(200);
    std::uniform_real_distribution<double> logSize(std::log(300.0), std::log(300000.0));
    std::uniform_int_distribution<int> nameEntries(1, 5), folderEntries(1, 3);
    FolderTree made;
    made.freeClusters = diskClusters;
    made.rootRuns = {224};
    made.entriesPerCluster = 16;
    for (uint16_t top = 0; top < 20; ++top) {
      const auto parent = static_cast<uint16_t>(made.folders.size());
      made.folders.push_back({inRoot, static_cast<uint16_t>(folderEntries(random)), false, 0});
      for (int sub = 0; sub < 9; ++sub) {
        made.folders.push_back({parent, static_cast<uint16_t>(folderEntries(random)), false, 0});
      }
    }
    // The table lists a folder's files, then its sub-folders', as the scan does.
    for (uint16_t folder = 0; folder < made.folders.size(); ++folder) {
      for (int n = 0; n < 10; ++n) {
        const auto bytes = static_cast<uint32_t>(std::exp(logSize(random)));
        const auto number = static_cast<uint16_t>(made.files.size() + 1);
        made.files.push_back({{number, static_cast<uint16_t>((bytes + 511) / 512),
                               static_cast<uint16_t>(nameEntries(random))},
                              folder});
      }
    }
    return made;
  }();
  return tree;
}

uint16_t fillWords[3][fillTableWords];

void folderPlan(benchmark::State& state) {
  const FolderTree& tree = folderTree();
  FolderPlan plan;
  for (auto _ : state) {
    plan = planWithFolders(tree);
    benchmark::DoNotOptimize(plan.data());
  }
  if (!fitsFolderDisk(tree, plan)) state.SkipWithError("the plan does not fit the disk");
  uint32_t clusters = 0;
  for (size_t place : plan) clusters += tree.files[place].file.clusters;
  state.counters["files"] = static_cast<double>(plan.size());
  state.counters["fill"] = clusters;
  state.counters["directories"] = directoryGrowth(tree, plan);
}

// The same files in the file table, every one tagged, no root limit.
void flatPlan(benchmark::State& state) {
  const FolderTree& tree = folderTree();
  resetVideo();
  screenBuffer = screenMemory();
  options = Options{};
  options.filterMode = filterTags;
  bestFill = fillWords[0];
  lastFile = fillWords[1];
  restCapacity = fillWords[2];
  clusterBytes = 512;
  freeClusters = diskClusters;
  freeRootEntries = noRootEntryLimit;
  fileCount = static_cast<uint16_t>(tree.files.size());
  for (uint16_t n = 1; n <= fileCount; ++n) {
    FileEntry& entry = fileTable[n];
    entry = FileEntry{};
    std::snprintf(entry.name, sizeof entry.name, "F%u", static_cast<unsigned>(n));
    entry.clusters = tree.files[n - 1u].file.clusters;
    entry.size = static_cast<int32_t>(entry.clusters) * clusterBytes;
    entry.flags = flagTagged;
  }
  for (auto _ : state) {
    computeFill(PlanProgress{});
    benchmark::DoNotOptimize(lastFile[diskClusters]);
  }
  state.counters["fill"] = readBackPlan() / clusterBytes;
  state.counters["files"] = placedCount;
}

}  // namespace

int main(int argc, char** argv) {
  using Bench = void (*)(benchmark::State&);
  for (const auto& [name, bench] :
       {std::pair<const char*, Bench>{"folderPlan", folderPlan}, {"flatPlan", flatPlan}}) {
    benchmark::RegisterBenchmark(name, bench)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
  }
  TimingReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;
  if (std::optional<double> ratio = reporter.ratio("folderPlan", "flatPlan")) {
    std::printf("folder plan: %.2fx flat plan\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
