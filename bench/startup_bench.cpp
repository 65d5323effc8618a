// The real program started in a pseudo-terminal (80x25, DISKCRAM_VGA=0) in a folder of 2000
// files, timed from the start until the scan of the folder has ended (the first window's status
// line has taken the place of the scan's message: its end, "floppy drive.", is the last of its
// cells that change), beside `ls -l` of the same folder in the same kind of terminal, timed
// until it ends, and beside `ls -l` writing to /dev/null (no terminal to pay for its 2000
// lines). Then in a folder of 200,000 files (of which the file table takes the first 9999): the
// time to the first complete frame of the options screen (its bottom row, the last it draws),
// which comes before the folder is read, and the time until the scan has ended. Prints
//   startup 2000 files: <ratio>x ls -l
//   startup 2000 files: <ratio>x ls -l >/dev/null
//   startup 200000 files: first frame in <ms> ms (aim: 50 ms)
//   startup 200000 files: scan ended in <ms> ms
// (the program's time over ls's; below 1: faster).
//
// The program is DISKCRAM_BINARY, else the one built beside this benchmark.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "download_folder.h"
#include "timing_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int fewFiles = 2000;
constexpr int manyFiles = 200000;
// The end of the options screen's bottom row, written last in the first frame.
constexpr char firstFrameText[] = "Foreground colors";
// The end of the first window's status line, whose cells all differ from the scan's message
// ("Getting file information from source drive..."): written when the scan has ended.
constexpr char scanEndText[] = "floppy drive.";

struct Folder {
  fs::path root;    // source/, config/, data/ inside
  fs::path source;
};

Folder makeFolder(int files) {
  Folder f;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/diskcram-startup-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  f.root = pattern;
  f.source = f.root / "source";
  fillDownloadFolder(f.source, files);
  fs::create_directories(f.root / "config");
  fs::create_directories(f.root / "data");
  return f;
}

// Each folder is made once, when a benchmark first needs it, by its count of files.
std::map<int, Folder> folders;

const Folder& folder(int files) {
  auto made = folders.find(files);
  if (made == folders.end()) made = folders.emplace(files, makeFolder(files)).first;
  return made->second;
}

std::string programPath() {
  if (const char* binary = std::getenv("DISKCRAM_BINARY"); binary && *binary) return binary;
  return DISKCRAM_PROGRAM_PATH;
}

// A child in a new 80x25 pseudo-terminal, started in the source folder.
struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child startInTerminal(const std::vector<std::string>& command, const Folder& f,
                      bool toNull = false) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  Child child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    if (chdir(f.source.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("DISKCRAM_VGA", "0", 1);
    setenv("XDG_CONFIG_HOME", (f.root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (f.root / "data").c_str(), 1);
    unsetenv("COLORTERM");
    if (toNull) {
      int null = open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Reads the terminal until `text` has come out (or, with none, until the child closes it).
bool readUntil(int master, const char* text) {
  std::string seen;
  char buffer[65536];
  size_t wanted = text ? std::strlen(text) : 0;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return text == nullptr;  // EIO: the child has closed the terminal
    if (!text) continue;
    // Only the tail can hold the start of the text.
    if (seen.size() > wanted) seen.erase(0, seen.size() - wanted);
    seen.append(buffer, static_cast<size_t>(got));
    if (seen.find(text) != std::string::npos) return true;
  }
}

void endChild(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    // Drained, so that a child writing its goodbye to the terminal is never stuck.
    readUntil(child.master, nullptr);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.master >= 0) close(child.master);
  child = Child{};
}

// The program started in the folder of `files`, timed until `text` has come out.
void program(benchmark::State& state, int files, const char* text) {
  const Folder& f = folder(files);
  for (auto _ : state) {
    Child child = startInTerminal({programPath()}, f);
    bool shown = readUntil(child.master, text);
    state.PauseTiming();
    endChild(child);
    state.ResumeTiming();
    if (!shown) {
      state.SkipWithError("the options screen did not come");
      return;
    }
  }
}

void listing(benchmark::State& state, bool toNull) {
  const Folder& f = folder(fewFiles);
  for (auto _ : state) {
    Child child = startInTerminal({"ls", "-l"}, f, toNull);
    readUntil(child.master, nullptr);
    int status = 0;
    waitpid(child.pid, &status, 0);
    state.PauseTiming();
    close(child.master);
    state.ResumeTiming();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ls -l failed");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  using Bench = void (*)(benchmark::State&);
  const std::pair<const char*, Bench> benches[] = {
      {"startup/program", [](benchmark::State& state) { program(state, fewFiles, scanEndText); }},
      {"startup/ls -l", [](benchmark::State& state) { listing(state, false); }},
      {"startup/ls -l >/dev/null", [](benchmark::State& state) { listing(state, true); }},
      {"startup/first frame of many",
       [](benchmark::State& state) { program(state, manyFiles, firstFrameText); }},
      {"startup/scan of many",
       [](benchmark::State& state) { program(state, manyFiles, scanEndText); }}};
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
  for (const char* base : {"ls -l", "ls -l >/dev/null"}) {
    if (std::optional<double> ratio =
            reporter.ratio("startup/program", std::string("startup/") + base)) {
      std::printf("startup %d files: %.2fx %s\n", fewFiles, *ratio, base);
    }
  }
  if (std::optional<double> time = reporter.time("startup/first frame of many")) {
    std::printf("startup %d files: first frame in %.1f ms (aim: 50 ms)\n", manyFiles, *time);
  }
  if (std::optional<double> time = reporter.time("startup/scan of many")) {
    std::printf("startup %d files: scan ended in %.0f ms\n", manyFiles, *time);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  for (const auto& [files, made] : folders) fs::remove_all(made.root, ignored);
  return 0;
}
