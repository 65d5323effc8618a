// The disk check of a copy run over a folder of 2000 tagged files: the destination's free space
// measured on a blank 1.44 MB image, then every candidate's name judged against the disk's
// (checkDestination, judgeNamesOnDestination), once for a folder of 2000 long host names and once
// for one of 2000 8.3 names. Prints
//   disk check: <ratio>x
// (the time with long names over the time with 8.3 names; 1: the long names cost nothing more).
// Then a disk of a series in a folder of 200,000 files (download_folder.h), of which the file
// table holds the first 9999, every one tagged: a whole copy run from the ENTER at the
// insert-disk prompt until the summary asks whether to view the files (the disk check, the
// names judged, the plan for the fewest blank 1.44 MB disks, the summary drawn). Prints
//   series disk 200000 files: <ms> ms from ENTER to the summary (aim: 300 ms)

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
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
#include "copyrun/run_copy.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/blank_image.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/frontend.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "download_folder.h"
#include "timing_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int filesInFolder = 2000;
constexpr int filesInSeriesFolder = 200000;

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

// The table and options as a copy run finds them at ENTER: C: scanned, A: the destination,
// every file tagged.
void scanAndTagEveryFile() {
  currentDrive = 2;
  options = Options{};
  options.destDrive = 0;
  options.filterMode = filterTags;
  scanSourceFiles();
  for (uint16_t file = 1; file <= fileCount; ++file) fileTable[file].flags |= flagTagged;
}

// The program as a copy run finds it at ENTER: C: the folder, A: the image, every file tagged.
void startAt(const Folder& folder) {
  resetDos();
  setDrive(2, makeHostDrive(folder.source, folder.root / "config"));
  FloppyImage floppy;
  floppy.path = folder.image;
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  scanAndTagEveryFile();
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

// The series: its folder of many files as the working folder (as the program runs in it), and
// A: the series disks/disk%02d.img beside it, blank 1.44 MB disks none of which is made yet.
struct SeriesFolder {
  fs::path root;
  fs::path source;
  fs::path started;  // the working folder before

  SeriesFolder() : root(scratchFolder()), source(root / "source"), started(fs::current_path()) {
    fillDownloadFolder(source, filesInSeriesFolder);
    fs::create_directories(root / "disks");
    fs::current_path(source);
    setenv("DISKCRAM_A", (root / "disks" / "disk%02d.img").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  ~SeriesFolder() {
    fs::current_path(started);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Types ENTER at the insert-disk prompt and Escape at the key the run asks for next, noting the
// time between the two and whether the summary stood on the screen then.
class TimedKeys final : public Frontend {
 public:
  void present(const VideoState&) override {}
  uint8_t readKeyByte() override {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (!entered) {
      entered = true;
      enter = now;
      return '\r';
    }
    seconds = std::chrono::duration<double>(now - enter).count();
    summaryShown = rowStartsWith(19, 5, "Total files:");
    return 0x1B;
  }
  void discardTypedKeys() override {}
  void bell() override {}
  void writeConsole(std::string_view) override {}
  uint64_t nowMicroseconds() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void sleepMicroseconds(uint64_t micros) override { usleep(static_cast<useconds_t>(micros)); }
  bool showsVgaEffects() override { return false; }
  void restore() override {}

  bool entered = false;
  std::chrono::steady_clock::time_point enter;
  double seconds = 0;
  bool summaryShown = false;

 private:
  static bool rowStartsWith(int row, int column, const char* text) {
    const uint8_t* cells = videoState().text.data() + (row * screenColumns + column) * 2;
    for (size_t n = 0; text[n] != '\0'; ++n) {
      if (cells[n * 2] != static_cast<uint8_t>(text[n])) return false;
    }
    return true;
  }
};

uint16_t fillWords[3][fillTableWords];

void seriesSummary(benchmark::State& state) {
  static const SeriesFolder folder;  // made once for the repetitions
  resetDos();
  resetVideo();
  screenBuffer = screenMemory();
  bestFill = fillWords[0];
  lastFile = fillWords[1];
  restCapacity = fillWords[2];
  setUpDrives();
  scanAndTagEveryFile();
  if (fileCount != maxFiles) {
    state.SkipWithError("the table does not hold its most files");
    return;
  }
  for (auto _ : state) {
    auto keys = std::make_unique<TimedKeys>();
    TimedKeys& typed = *keys;
    installFrontend(std::move(keys));
    runCopy(RunScreen{});
    if (!typed.summaryShown) {
      state.SkipWithError("the run did not come to its summary");
      break;
    }
    state.SetIterationTime(typed.seconds);
  }
  state.counters["files"] = placedCount;
  state.counters["disksAfter"] = disksAfterThis;
  installFrontend(nullptr);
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
  benchmark::RegisterBenchmark("series disk/summary", seriesSummary)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->MinTime(0.5)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  TimingReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;
  if (std::optional<double> ratio = reporter.ratio("disk check/long names", "disk check/8.3 names")) {
    std::printf("disk check: %.2fx\n", *ratio);
  }
  if (std::optional<double> time = reporter.time("series disk/summary")) {
    std::printf("series disk %d files: %.0f ms from ENTER to the summary (aim: 300 ms)\n",
                filesInSeriesFolder, *time);
  }
  benchmark::Shutdown();
  return 0;
}
