// Copies 1.44 MB of host files onto a blank 1.44 MB image through the DOS services, the way a
// copy run does (30720-byte blocks, each file synced to the image when it is closed), beside
// mcopy writing the same files onto the same kind of image in the same folder. Prints one line
// with the program's time as a multiple of mcopy's (below 1: faster than mcopy).
//
// The folder is $TMPDIR, else /tmp; put it on the file system of interest.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/fat/format.h"
#include "timing_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path folder;
  std::vector<fs::path> files;
  std::vector<uint8_t> blank;
  fs::path mtoolsConfig;
};

// Files of 1 to 96 KiB adding up to about 1.40 MB: what fits a 1.44 MB floppy with its slack.
Workspace& workspace() {
  static Workspace space = [] {
    Workspace made;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/diskcram-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    made.folder = pattern;
    fs::create_directory(made.folder / "files");
    std::mt19937 random(1991);
    size_t total = 0;
    for (int n = 0; total < 1400 * 1000; ++n) {
      size_t size = 1024 + random() % (95 * 1024);
      if (total + size > 1400 * 1000) size = 1400 * 1000 - total;
      std::vector<char> bytes(size);
      for (char& byte : bytes) byte = static_cast<char>(random());
      fs::path file = made.folder / "files" / ("FILE" + std::to_string(n) + ".DAT");
      std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
      made.files.push_back(file);
      total += size;
    }
    made.blank = blankFloppyImage(*floppyFormat(1440), 0x12345678);
    made.mtoolsConfig = made.folder / "mtoolsrc";
    std::ofstream(made.mtoolsConfig) << "";
    return made;
  }();
  return space;
}

void writeBlankImage(const fs::path& image) {
  const Workspace& space = workspace();
  std::ofstream(image, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(space.blank.data()),
             static_cast<std::streamsize>(space.blank.size()));
}

// One file from the host onto A:, in the copy run's block size.
bool copyOnto(const fs::path& source, const std::string& target) {
  static std::vector<uint8_t> buffer(30720);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = dosCreate(target);
  bool ok = out >= 0;
  while (ok) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = dosWrite(out, buffer.data(), static_cast<uint16_t>(got)) == got;
  }
  if (out >= 0) ok = dosClose(out) && ok;
  ::close(in);
  return ok;
}

void program(benchmark::State& state) {
  const Workspace& space = workspace();
  fs::path image = space.folder / "program.img";
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(image);
    FloppyImage floppy;
    floppy.path = image.string();
    setDrive(0, std::make_unique<FatImageDrive>(floppy));
    state.ResumeTiming();
    for (const fs::path& file : space.files) {
      if (!copyOnto(file, "A:" + file.filename().string())) {
        state.SkipWithError("a file could not be copied onto the image");
        return;
      }
    }
  }
  setDrive(0, nullptr);
}

void mcopy(benchmark::State& state) {
  const Workspace& space = workspace();
  fs::path image = space.folder / "mcopy.img";
  std::vector<std::string> arguments = {"mcopy", "-i", image.string()};
  for (const fs::path& file : space.files) arguments.push_back(file.string());
  arguments.push_back("::");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  setenv("MTOOLSRC", space.mtoolsConfig.c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    writeBlankImage(image);
    state.ResumeTiming();
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "mcopy", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mcopy failed (is mtools installed?)");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("program", program)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("mcopy", mcopy)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (std::optional<double> ratio = reporter.ratio("program/real_time", "mcopy/real_time")) {
    std::printf("copy of 1.44 MB onto an image: %.2fx mcopy's time\n", *ratio);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(workspace().folder, ignored);
  return 0;
}
