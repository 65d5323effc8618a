// The disk check of a copy run over a folder of 2000 tagged files: the destination's free space
// measured on a blank 1.44 MB image, then every candidate's name judged against the disk's
// (checkDestination, judgeNamesOnDestination), once for a folder of 2000 long host names and once
// for one of 2000 8.3 names. Prints
//   disk check: <ratio>x
// (the time with long names over the time with 8.3 names; 1: the long names cost nothing more).

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/file_table.h"
#include "copyrun/destination_check.h"
#include "copyrun/destination_names.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/blank_image.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "timing_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int filesInFolder = 2000;

fs::path scratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/diskcram-check-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

// A source folder of 2000 files under long names or 8.3 names, and a blank floppy image.
struct Folder {
  fs::path root;
  fs::path source;
  std::string image;

  explicit Folder(bool longNames) : root(scratchFolder()), source(root / "source") {
    fs::create_directories(source);
    for (int n = 0; n < filesInFolder; ++n) {
      std::string number = std::to_string(10000 + n).substr(1);
      std::string name = longNames ? "Holiday photo " + number + " (edited).jpg"
                                   : "IMG" + number + ".JPG";
      std::ofstream(source / name) << std::string(static_cast<size_t>(100 + n % 997), 'x');
    }
    image = (root / "a.img").string();
    int made = createBlankImage(image, false);
    if (made < 0) {
      std::fprintf(stderr, "cannot make %s\n", image.c_str());
      std::exit(1);
    }
    ::close(made);  // and with it the lock
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The program as a copy run finds it at ENTER: C: the folder, A: the image, every file tagged.
void startAt(const Folder& folder) {
  resetDos();
  setDrive(2, makeHostDrive(folder.source, folder.root / "config"));
  FloppyImage floppy;
  floppy.path = folder.image;
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  currentDrive = 2;
  options = Options{};
  options.destDrive = 0;
  options.filterMode = filterTags;
  scanSourceFiles();
  for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags |= flagTagged;
}

void diskCheck(benchmark::State& state, bool longNames) {
  Folder folder(longNames);
  startAt(folder);
  if (fileCount != filesInFolder) {
    state.SkipWithError("the folder was not scanned whole");
    return;
  }
  for (auto _ : state) {
    if (checkDestination() == runOver) {
      state.SkipWithError("the blank image was refused");
      return;
    }
    judgeNamesOnDestination();
  }
  dosResetDisk();
  resetDos();
}

}  // namespace

int main(int argc, char** argv) {
  using Bench = void (*)(benchmark::State&);
  const std::pair<const char*, Bench> benches[] = {
      {"disk check/long names", [](benchmark::State& state) { diskCheck(state, true); }},
      {"disk check/8.3 names", [](benchmark::State& state) { diskCheck(state, false); }}};
  for (const auto& [name, bench] : benches) {
    benchmark::RegisterBenchmark(name, bench)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  TimingReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;
  if (std::optional<double> ratio = reporter.ratio("disk check/long names", "disk check/8.3 names")) {
    std::printf("disk check: %.2fx\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
