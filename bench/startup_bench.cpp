// The real program started in a pseudo-terminal (80x25, DISKCRAM_VGA=0) in a folder of 2000
// files, timed from the start until its first complete frame of the options screen has come
// out (its bottom row, the last it draws), beside `ls -l` of the same folder in the same kind
// of terminal, timed until it ends, and beside `ls -l` writing to /dev/null (no terminal to pay
// for its 2000 lines). Prints
//   startup 2000 files: <ratio>x ls -l
//   startup 2000 files: <ratio>x ls -l >/dev/null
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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "timing_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int fileCount = 2000;
// The end of the options screen's bottom row, written last in the first frame.
constexpr char lastText[] = "Foreground colors";

struct Folder {
  fs::path root;    // source/, config/, data/ inside
  fs::path source;
};

const Folder& folder() {
  static Folder made = [] {
    Folder f;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/diskcram-startup-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    f.root = pattern;
    f.source = f.root / "source";
    fs::create_directories(f.source);
    fs::create_directories(f.root / "config");
    fs::create_directories(f.root / "data");
    for (int n = 0; n < fileCount; ++n) {
      // 8.3 names and long ones, as a download folder holds them.
      std::string name = n % 4 == 0 ? "Report " + std::to_string(n) + " (final).pdf"
                                    : "FILE" + std::to_string(n) + ".DAT";
      std::ofstream(f.source / name) << std::string(static_cast<size_t>(100 + n % 997), 'x');
    }
    return f;
  }();
  return made;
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

Child startInTerminal(const std::vector<std::string>& command, bool toNull = false) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  Child child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    const Folder& f = folder();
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

void program(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    Child child = startInTerminal({programPath()});
    bool shown = readUntil(child.master, lastText);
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
  folder();
  for (auto _ : state) {
    Child child = startInTerminal({"ls", "-l"}, toNull);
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
      {"startup/program", program},
      {"startup/ls -l", [](benchmark::State& state) { listing(state, false); }},
      {"startup/ls -l >/dev/null", [](benchmark::State& state) { listing(state, true); }}};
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
      std::printf("startup %d files: %.2fx %s\n", fileCount, *ratio, base);
    }
  }
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(folder().root, ignored);
  return 0;
}
