// Copies 1.40 MB of host files onto a blank 1.44 MB image with the program's own code, the
// driver copy_one_disk spawned as a process (a disk's copy in one pass: the data a track at a
// time past the cache, the verify pass reading every copy back from the disk, the FAT and the
// entries, the syncs between; then the disk reset), beside mcopy writing the same files onto the
// same kind of image, spawned too, followed by an fsync of that image. Both end with the files
// on stable storage; only the program has read them back. Sources are not deleted: the run's
// unlink is the host's, the same for both.
//
// Runs on each kind of file system among the current folder (the workspace), $TMPDIR, /tmp and
// /dev/shm, or the folders DISKCRAM_BENCH_FOLDERS names (separated by ':'), and prints per kind
//   copy <fs>: <ratio>x mcopy+sync
// (the program's time over mcopy's and its sync's; below 1: faster), then the verify pass's share
// of the program's time and what reading "past the cache" means on that file system: O_DIRECT
// reads from the disk where the file system takes them; on tmpfs the page cache is the medium
// itself, so the reads come from memory whichever way.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <mntent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/fat/format.h"
#include "spawn_program.h"
#include "timing_reporter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the driver reported of the timed runs, added up.
struct Tally {
  double verifySeconds = 0;
  double totalSeconds = 0;  // as the driver measures itself, from its start to its end
  size_t runs = 0;
};

struct Files {
  fs::path folder;              // files/ inside it; the images beside
  std::vector<std::string> names;
  std::vector<uint8_t> blank;
};

// Files of 1 to 96 KiB adding up to 1.40 MB: what fits a 1.44 MB floppy with its slack.
Files makeFiles(const fs::path& under) {
  Files made;
  std::string pattern = (under / "diskcram-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    std::exit(1);
  }
  made.folder = pattern;
  fs::create_directory(made.folder / "files");
  fs::create_directory(made.folder / "config");
  std::mt19937 random(1991);
  size_t total = 0;
  for (int n = 0; total < 1400 * 1000; ++n) {
    size_t size = 1024 + random() % (95 * 1024);
    if (total + size > 1400 * 1000) size = 1400 * 1000 - total;
    std::vector<char> bytes(size);
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::string name = "FILE" + std::to_string(n) + ".DAT";
    std::ofstream(made.folder / "files" / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    made.names.push_back(name);
    total += size;
  }
  std::ofstream(made.folder / "mtoolsrc") << "";
  made.blank = blankFloppyImage(*floppyFormat(1440), 0x12345678);
  return made;
}

// A blank image put on stable storage before the clock runs, so that neither side's sync pays
// for writing it.
void writeBlankImage(const Files& files, const fs::path& image) {
  int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool made = fd >= 0 &&
              ::write(fd, files.blank.data(), files.blank.size()) ==
                  static_cast<ssize_t>(files.blank.size()) &&
              fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!made) {
    std::perror(image.c_str());
    std::exit(1);
  }
}

struct Kind {
  std::string name;  // the file system's type, as the mount table gives it
  Files files;
  Tally tally;
  double mcopySeconds = 0;
  double mcopySyncSeconds = 0;
  size_t mcopyRuns = 0;
};

void program(benchmark::State& state, Kind* kind) {
  const Files& files = kind->files;
  fs::path image = files.folder / "program.img";
  fs::path times = files.folder / "times";
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(files, image);
    state.ResumeTiming();
    if (spawnAndWait({DISKCRAM_COPY_ONE_DISK, (files.folder / "files").string(), image.string(),
                      times.string()}) != 0) {
      state.SkipWithError("the driver did not copy every file");
      return;
    }
    state.PauseTiming();
    double verify = 0, total = 0;
    std::ifstream(times) >> verify >> total;
    kind->tally.verifySeconds += verify / 1000;
    kind->tally.totalSeconds += total / 1000;
    ++kind->tally.runs;
    state.ResumeTiming();
  }
}

void mcopy(benchmark::State& state, Kind* kind) {
  const Files& files = kind->files;
  fs::path image = files.folder / "mcopy.img";
  std::vector<std::string> arguments = {"mcopy", "-i", image.string()};
  for (const std::string& name : files.names) {
    arguments.push_back((files.folder / "files" / name).string());
  }
  arguments.push_back("::");
  setenv("MTOOLSRC", (files.folder / "mtoolsrc").c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(files, image);
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    if (spawnAndWait(arguments) != 0) {
      state.SkipWithError("mcopy failed (is mtools installed?)");
      return;
    }
    Clock::time_point copied = Clock::now();
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      state.SkipWithError("the image mcopy wrote could not be synced");
      return;
    }
    ::close(fd);
    kind->mcopySeconds += std::chrono::duration<double>(copied - start).count();
    kind->mcopySyncSeconds += std::chrono::duration<double>(Clock::now() - copied).count();
    ++kind->mcopyRuns;
  }
}

// Whether the file system holding `folder` takes O_DIRECT opens.
bool takesDirectReads(const fs::path& folder) {
  fs::path probe = folder / "direct-probe";
  std::ofstream(probe) << "probe";
  int fd = ::open(probe.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  std::error_code ignored;
  fs::remove(probe, ignored);
  return fd >= 0;
}

// The type of the file system holding `folder`: the mount whose point is the longest prefix of it.
std::string fileSystemOf(const fs::path& folder) {
  std::error_code error;
  std::string path = fs::canonical(folder, error).string();
  if (error) return "";
  std::string type;
  size_t longest = 0;
  FILE* mounts = setmntent("/proc/self/mounts", "r");
  if (!mounts) return "";
  while (mntent* mount = getmntent(mounts)) {
    std::string point = mount->mnt_dir;
    bool under = path == point || point == "/" ||
                 (path.rfind(point, 0) == 0 && path.size() > point.size() && path[point.size()] == '/');
    if (under && point.size() >= longest) {
      longest = point.size();
      type = mount->mnt_type;
    }
  }
  endmntent(mounts);
  return type;
}

std::vector<fs::path> candidateFolders() {
  std::vector<fs::path> folders;
  if (const char* named = std::getenv("DISKCRAM_BENCH_FOLDERS"); named && *named) {
    std::string list = named;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
    return folders;
  }
  folders.push_back(fs::current_path());
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) folders.emplace_back(tmp);
  folders.emplace_back("/tmp");
  folders.emplace_back("/dev/shm");
  return folders;
}

double milliseconds(double seconds, size_t runs) {
  return runs ? seconds * 1000 / static_cast<double>(runs) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One folder per kind of file system, the first named of each.
  std::map<std::string, bool> seen;
  std::vector<std::unique_ptr<Kind>> kinds;
  for (const fs::path& folder : candidateFolders()) {
    std::error_code error;
    if (!fs::is_directory(folder, error) || access(folder.c_str(), W_OK) != 0) continue;
    std::string type = fileSystemOf(folder);
    if (type.empty() || seen[type]) continue;
    seen[type] = true;
    auto kind = std::make_unique<Kind>();
    kind->name = type;
    kind->files = makeFiles(folder);
    kinds.push_back(std::move(kind));
  }
  for (const std::unique_ptr<Kind>& kind : kinds) {
    using Bench = void (*)(benchmark::State&, Kind*);
    const std::pair<const char*, Bench> sides[] = {{"program/", program}, {"mcopy+sync/", mcopy}};
    for (const auto& [side, bench] : sides) {
      benchmark::RegisterBenchmark((side + kind->name).c_str(), bench, kind.get())
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.3)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  TimingReporter reporter;
  if (!runBenchmarks(argc, argv, reporter)) return 1;
  for (const std::unique_ptr<Kind>& kind : kinds) {
    std::optional<double> ratio =
        reporter.ratio("program/" + kind->name, "mcopy+sync/" + kind->name);
    if (!ratio) continue;
    const Tally& tally = kind->tally;
    std::printf("copy %s: %.2fx mcopy+sync\n", kind->name.c_str(), *ratio);
    bool direct = takesDirectReads(kind->files.folder);
    std::printf(
        "  %s, ms per run: the driver %.2f, its verify pass %.2f (%.0f%%); mcopy %.2f, its sync "
        "%.2f; past the cache: %s\n",
        kind->name.c_str(), milliseconds(tally.totalSeconds, tally.runs),
        milliseconds(tally.verifySeconds, tally.runs),
        tally.totalSeconds > 0 ? 100 * tally.verifySeconds / tally.totalSeconds : 0.0,
        milliseconds(kind->mcopySeconds, kind->mcopyRuns),
        milliseconds(kind->mcopySyncSeconds, kind->mcopyRuns),
        kind->name == "tmpfs"
            ? (direct ? "tmpfs keeps the image in the page cache alone, so its O_DIRECT reads "
                        "come from the same memory: nothing stands behind the cache"
                      : "tmpfs keeps the image in the page cache alone and takes no O_DIRECT: "
                        "the reads come from that memory, nothing stands behind it")
            : direct ? "O_DIRECT reads from the disk under the file system"
                     : "no O_DIRECT here: the image dropped from the page cache and read again");
  }
  benchmark::Shutdown();
  for (const std::unique_ptr<Kind>& kind : kinds) {
    std::error_code ignored;
    fs::remove_all(kind->files.folder, ignored);
  }
  return 0;
}
