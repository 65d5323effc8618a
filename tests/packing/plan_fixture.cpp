/*
 * Gives packing tests a known global state and lets them describe files by cluster counts alone.
 * FillArrays lends its vectors to the planner's three table pointers. resetPackingState must run
 * before setFiles, because it clears the file table and sets the clusterBytes from which sizes are
 * computed. After a plan has run, placedFiles reads the outcome from the entries' flags.
 */
#include "plan_fixture.h"

#include <cstdio>
#include <cstring>

#include "catalogue/file_table.h"
#include "settings/run_state.h"
#include "settings/options.h"
#include "packing/fill_tables.h"
#include "platform/video.h"
#include "screen/screen.h"

FillArrays::FillArrays() : best(fillTableWords), last(fillTableWords), rest(fillTableWords) {
  install();
}

// Clears the pointers so that none is left aimed at freed vectors.
FillArrays::~FillArrays() { bestFill = lastFile = restCapacity = nullptr; }

void FillArrays::install() {
  bestFill = best.data();
  lastFile = last.data();
  restCapacity = rest.data();
}

ScriptedFrontend& resetPackingState() {
  ScriptedFrontend& scripted = installScriptedFrontend();
  resetVideo();
  screenBuffer = screenMemory();
  options = Options{};
  for (FileEntry& entry : fileTable) entry = FileEntry{};
  fileCount = 0;
  placedCount = 0;
  freeClusters = 0;
  clusterBytes = 512;
  freeRootEntries = 0xFFFF;
  freeRootRuns.clear();
  seriesDiskNumber = 0;
  blankDiskClusters = 0;
  blankDiskRootEntries = 0;
  disksAfterThis = 0;
  taggedCount = 0;
  maskMatchCount = 0;
  return scripted;
}

void setFiles(const std::vector<uint16_t>& clusters, const std::vector<bool>& candidate) {
  options.filterMode = filterTags;
  taggedCount = 0;
  for (size_t n = 0; n < clusters.size(); ++n) {
    FileEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "F%u", static_cast<unsigned>((n + 1) % 10000));
    std::strcpy(entry.extension, "DAT");
    entry.clusters = clusters[n];
    entry.size = static_cast<int32_t>(clusters[n]) * clusterBytes;
    bool isCandidate = candidate.empty() || candidate[n];
    entry.flags = isCandidate ? flagTagged : 0;
    if (isCandidate) ++taggedCount;
    // Entry 0 stays unused. With counts {3, 5} and 512-byte clusters, entry 2 becomes F2.DAT with
    // 2560 bytes.
    fileTable[n + 1] = entry;
  }
  fileCount = static_cast<uint16_t>(clusters.size());
}

std::vector<uint16_t> placedFiles() {
  std::vector<uint16_t> placed;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    if (fileTable[file].flags & flagPlaced) placed.push_back(file);
  }
  return placed;
}
