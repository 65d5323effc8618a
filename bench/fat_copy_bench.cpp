// Copies 1.40 MB of host files onto a blank 1.44 MB image the way a copy run copies each file
// (copyVerified through the DOS services: 30720-byte blocks, the copy synced when it is closed,
// then read back from the disk and compared; the run ends with the disk reset), beside mcopy
// writing the same files onto the same kind of image followed by an fsync of that image. Both
// end with the files on stable storage; only the program has read them back. Sources are not
// deleted: the run's unlink is the host's, the same for both.
//
// Runs on each kind of file system among the current folder (the workspace), $TMPDIR, /tmp and
// /dev/shm, or the folders DISKCRAM_BENCH_FOLDERS names (separated by ':'), and prints per kind
//   copy <fs>: <ratio>x mcopy+sync
// (the program's time over mcopy's and its sync's; below 1: faster), then where the time goes:
// the syncs before the entries (the barriers that keep a power cut harmless, which mcopy does
// not pay), the syncs after them (each file on the disk before its source may go), and the
// reads of the copies from the disk.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <mntent.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "copyrun/copy_files.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/fat/format.h"
#include "timing_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where the program's image spent its time, added up over the timed runs.
struct Tally {
  double barrierSeconds = 0;  // syncs after data and FAT, before the entry
  double entrySeconds = 0;    // syncs after the entry alone
  double readSeconds = 0;     // file data read from the disk
  size_t barriers = 0;
  size_t entrySyncs = 0;
  size_t runs = 0;
};

// The image as the FAT code sees it, timed. A sync after a single write (the entry) is an
// entry's; one after more (data, both FATs) a barrier.
class TimedMedium : public Medium {
 public:
  TimedMedium(Medium& image_, Tally& tally_) : image(image_), tally(tally_) {}
  uint64_t size() const override { return image.size(); }
  bool writable() const override { return image.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return image.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    ++writesSinceSync;
    return image.write(offset, buffer, count);
  }
  bool sync() override {
    Clock::time_point start = Clock::now();
    bool synced = image.sync();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (writesSinceSync > 1) {
      tally.barrierSeconds += seconds;
      ++tally.barriers;
    } else {
      tally.entrySeconds += seconds;
      ++tally.entrySyncs;
    }
    writesSinceSync = 0;
    return synced;
  }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    Clock::time_point start = Clock::now();
    bool read = image.readStable(offset, buffer, count, ahead);
    tally.readSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    return read;
  }

 private:
  Medium& image;
  Tally& tally;
  size_t writesSinceSync = 0;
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
  setDrive(2, makeHostDrive(files.folder / "files", files.folder / "config"));
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(files, image);
    FloppyImage floppy;
    floppy.path = image.string();
    Tally* tally = &kind->tally;
    setDrive(0, std::make_unique<FatImageDrive>(floppy, [tally](Medium& medium) {
      return std::make_unique<TimedMedium>(medium, *tally);
    }));
    state.ResumeTiming();
    for (const std::string& name : files.names) {
      int from = dosOpen(name);
      std::string copy = "A:" + name;
      int to = from >= 0 ? dosCreateNew(copy) : -1;
      bool copied = to >= 0 && copyOpenFile(from, to, copyBufferBytes, UINT32_MAX);
      dosClose(from);
      copied = to >= 0 && dosClose(to) && copied && sameContents(name, copy);
      if (!copied) {
        state.SkipWithError("a file could not be copied onto the image");
        return;
      }
    }
    dosResetDisk();
    ++kind->tally.runs;
  }
  setDrive(0, nullptr);
  setDrive(2, nullptr);
}

void mcopy(benchmark::State& state, Kind* kind) {
  const Files& files = kind->files;
  fs::path image = files.folder / "mcopy.img";
  std::vector<std::string> arguments = {"mcopy", "-i", image.string()};
  for (const std::string& name : files.names) {
    arguments.push_back((files.folder / "files" / name).string());
  }
  arguments.push_back("::");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  setenv("MTOOLSRC", (files.folder / "mtoolsrc").c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(files, image);
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "mcopy", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
    std::printf(
        "  %s, ms per run: %zu syncs before the entries %.2f, %zu after them %.2f, reading the "
        "copies back from the disk %.2f; mcopy %.2f, its sync %.2f\n",
        kind->name.c_str(), tally.runs ? tally.barriers / tally.runs : 0,
        milliseconds(tally.barrierSeconds, tally.runs),
        tally.runs ? tally.entrySyncs / tally.runs : 0, milliseconds(tally.entrySeconds, tally.runs),
        milliseconds(tally.readSeconds, tally.runs), milliseconds(kind->mcopySeconds, kind->mcopyRuns),
        milliseconds(kind->mcopySyncSeconds, kind->mcopyRuns));
  }
  benchmark::Shutdown();
  for (const std::unique_ptr<Kind>& kind : kinds) {
    std::error_code ignored;
    fs::remove_all(kind->files.folder, ignored);
  }
  return 0;
}
