// The catalogue of the disks killed at each of its writes, syncs and renames: the real program, an
// optimised build, fills two disks of a series with a label on each (four commits, four updates
// of the catalogue) under strace attached to it, which kills it at one call on the catalogue's
// paths. After each kill the catalogue parses (Python's csv module), keeps the rows of a disk
// the run never touched, and holds every disk's rows as of its last commit, or the one before
// for the disk being updated; the next start removes the killed process's temporary file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "copyrun/catalogue_file.h"
#include "copyrun/traced_run.h"
#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

constexpr char optionsScreen[] = "Use ← → to highlight";

// The calls a kill point is chosen among, on the catalogue, its temporary file and its folder.
constexpr char watchedCalls[] = "write,fsync,fdatasync,rename,renameat,renameat2";

// The optimised program: DISKCRAM_RELEASE_BINARY from the environment, else the one the build
// was configured with (scripts/test builds it and names it); "" when neither names one.
std::string releaseProgram() {
  if (const char* binary = std::getenv("DISKCRAM_RELEASE_BINARY"); binary && *binary) return binary;
  return DISKCRAM_RELEASE_BINARY_PATH;
}

// The configuration file with the label prompt on, every other option at its default.
std::string labelConfiguration() {
  return std::string("Disk-Cram Configuration File\x1A\0", 30) +
         std::string("\x00\x01\x01*.*\0\0\x02\x02\x02\x02\x02\x02\x01\x01\x01\x0E\x0A\x0F\x0F", 21);
}

// A disk the run never touches, with a field that needs quotes.
const std::string untouchedRows =
    "/elsewhere/old.img,0000-0001,OLD,OLD.TXT,\"old, but kept.txt\",3,2020-01-01 00:00:00," +
    std::string(64, '0') + "\n";

// Six files of 50000 bytes: three fill a 160 KB disk.
std::map<std::string, std::string> sources() {
  std::map<std::string, std::string> files;
  for (uint32_t n = 1; n <= 6; ++n) {
    std::mt19937 random(n * 7919u);
    std::string bytes(50000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    files["part " + std::to_string(n) + ", of six.bin"] = bytes;
  }
  return files;
}

// The folders of one run: the series in disks/, the catalogue in the data folder.
struct Run {
  ProgramFolders folders;
  fs::path catalogue() const { return folders.data.path() / "diskcram" / "catalogue.csv"; }
  fs::path disk(int number) const {
    return folders.data.path() / "disks" / ("disk" + std::to_string(number) + ".img");
  }
  Environment environment() const {
    return {{"DISKCRAM_A", (folders.data.path() / "disks" / "disk%d.img").string()},
            {"DISKCRAM_FORMAT", "160"}};
  }
};

std::unique_ptr<Run> prepare() {
  auto run = std::make_unique<Run>();
  fs::create_directories(run->folders.data.path() / "disks");
  fs::create_directories(run->catalogue().parent_path());
  std::ofstream(run->catalogue()) << "disk,serial,label,dos_name,long_name,bytes,written,sha256\n"
                                  << untouchedRows;
  fs::create_directories(fs::path(run->folders.configFile()).parent_path());
  std::ofstream(run->folders.configFile(), std::ios::binary) << labelConfiguration();
  for (const auto& [name, bytes] : sources()) run->folders.source.write(name, bytes);
  return run;
}

// strace attached to the running program: it traces the watched calls on the catalogue's paths
// and, given `inject`, kills the program at one of them.
class AttachedTrace {
 public:
  AttachedTrace(TmuxSession& session, const Run& run, const std::string& log,
                const std::string& inject) {
    pid_t program = session.panePid();
    fs::path catalogue = run.catalogue();
    std::vector<std::string> words = {
        "/usr/bin/strace", "-f", "-p", std::to_string(program), "-o", log, "-e",
        std::string("trace=") + watchedCalls, "-P", catalogue.string(), "-P",
        catalogue.string() + "." + std::to_string(program) + ".tmp", "-P",
        catalogue.parent_path().string()};
    if (!inject.empty()) words.insert(words.end(), {"-e", inject});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&strace, argv[0], &actions, nullptr, argv.data(), environ) != 0) strace = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Attached once the kernel names strace as the program's tracer.
    attached = strace != 0 && session.waitForScreen([&](const std::string&) {
      std::ifstream status("/proc/" + std::to_string(program) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line == "TracerPid:\t" + std::to_string(strace)) return true;
      }
      return false;
    });
  }
  ~AttachedTrace() {
    if (strace == 0) return;
    kill(strace, SIGTERM);  // detaches, where the program still runs
    waitpid(strace, nullptr, 0);
  }
  AttachedTrace(const AttachedTrace&) = delete;
  AttachedTrace& operator=(const AttachedTrace&) = delete;

  bool attached = false;

 private:
  pid_t strace = 0;
};

// F10, ENTER, no preview, a label; twice: two disks, each copied and labelled. False when the
// program ended on the way.
bool fillTwoDisks(TmuxSession& session) {
  if (!sendKeysUnlessEnded(session, {"i"})) return false;
  for (const char* label : {"DISK1", "DISK2"}) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {optionsScreen, {"F10"}},
        {"Insert disk in drive A: and press ENTER.", {"Enter"}},
        {"View files before copying? (Yes or No)", {"n"}},
        {"Enter the destination volume label", {label, "Enter"}}};
    for (const auto& [text, keys] : steps) {
      Reached reached = waitForTextOrEnd(session, text);
      if (reached == Reached::timeout) {
        ADD_FAILURE() << "no \"" << text << "\"\n" << session.lastScreen();
      }
      if (reached != Reached::text || !sendKeysUnlessEnded(session, keys)) return false;
    }
  }
  return waitForTextOrEnd(session, optionsScreen) == Reached::text;
}

// A row as the judge compares it: the minute of its write time, as mdir shows it.
std::string shown(const DiskIndexRow& row) {
  return row.dosName + " | " + row.longName + " | " + std::to_string(row.bytes) + " | " +
         row.written.substr(0, 16) + " | " + row.serial + " | " + row.label + " | " + row.sha256;
}

// The rows an image's files make with `label`, as mtools reads the image.
std::vector<std::string> rowsOfImage(const fs::path& image, const std::string& label,
                                     const std::map<std::string, std::string>& sums) {
  std::vector<std::string> rows;
  for (const MdirEntry& entry : mdirEntries(image)) {
    auto sum = sums.find(entry.longName);
    DiskIndexRow row{"", mdirSerial(image), label, entry.shortName, entry.longName, entry.bytes,
                     entry.date + " " + entry.time, sum == sums.end() ? "?" : sum->second};
    rows.push_back(shown(row));
  }
  return rows;
}

std::string imageLabel(const fs::path& image) {
  std::string output = runFatTool({"mlabel", "-s", "-i", image.string(), "::"}).output;
  const std::string mark = "Volume label is ";
  size_t at = output.find(mark);
  if (at == std::string::npos) return "";
  std::string label = output.substr(at + mark.size());
  return label.substr(0, label.find_last_not_of(" \n") + 1);
}

// What a killed run broke of the catalogue's promises; empty when it kept them all.
std::vector<std::string> judge(const Run& run, const std::map<std::string, std::string>& sums) {
  std::vector<std::string> broken;
  std::optional<std::vector<DiskIndexRow>> rows = catalogueRows(run.catalogue());
  if (!rows) return {"the catalogue does not parse"};
  std::map<std::string, std::vector<std::string>> byDisk;
  for (const DiskIndexRow& row : *rows) byDisk[row.disk].push_back(shown(row));
  std::vector<std::string> untouched = byDisk["/elsewhere/old.img"];
  if (untouched.size() != 1 || untouched[0].find("OLD.TXT | old, but kept.txt") != 0) {
    broken.push_back("the untouched disk's row is gone or changed");
  }
  byDisk.erase("/elsewhere/old.img");
  int last = fs::exists(run.disk(2)) ? 2 : 1;
  for (int number = 1; number <= last; ++number) {
    if (!fs::exists(run.disk(number))) continue;
    std::string disk = fs::canonical(run.disk(number)).string();
    std::vector<std::string> held = byDisk[disk];
    byDisk.erase(disk);
    // The image is as of its last commit: a label written, else its copies.
    std::string label = imageLabel(run.disk(number));
    std::vector<std::string> now = rowsOfImage(run.disk(number), label, sums);
    std::vector<std::string> before =
        label.empty() ? std::vector<std::string>{} : rowsOfImage(run.disk(number), "", sums);
    if (held == now || (number == last && held == before)) continue;
    std::string text = "disk" + std::to_string(number) + " holds " +
                       std::to_string(held.size()) + " rows, none of the allowed states:";
    for (const std::string& row : held) text += "\n  held: " + row;
    for (const std::string& row : now) text += "\n  now:  " + row;
    broken.push_back(text);
  }
  for (const auto& [disk, held] : byDisk) {
    if (!held.empty()) broken.push_back("rows of " + disk + ", a disk never written");
  }
  return broken;
}

std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  }
  return names;
}

// Kills a fresh run at occurrence `when` of `call` among the watched calls; what it broke.
std::vector<std::string> killAt(const std::string& call, size_t when,
                                const std::map<std::string, std::string>& sums) {
  std::string where = call + " #" + std::to_string(when) + ": ";
  auto run = prepare();
  TempDir logs;
  std::string log = (logs.path() / "kill.log").string();
  {
    TmuxSession session(directProgramOptions(run->folders, releaseProgram(), run->environment()));
    if (waitForTextOrEnd(session, optionsScreen) != Reached::text) {
      return {where + "no options screen:\n" + session.lastScreen()};
    }
    AttachedTrace trace(session, *run, log,
                        "inject=" + call + ":signal=KILL:when=" + std::to_string(when));
    if (!trace.attached) return {where + "strace did not attach"};
    if (fillTwoDisks(session)) sendKeysUnlessEnded(session, {"Escape"});
    if (!session.waitForExit() || session.exitSignal() != SIGKILL) {
      return {where + "the run was not killed:\n" + session.lastScreen()};
    }
  }
  std::vector<std::string> broken = judge(*run, sums);
  std::string before = run->folders.data.read("diskcram/catalogue.csv");
  {
    TmuxSession session(directProgramOptions(run->folders, releaseProgram(), run->environment()));
    if (waitForTextOrEnd(session, optionsScreen) != Reached::text) {
      broken.push_back("the next start shows no options screen:\n" + session.lastScreen());
    } else {
      escapeAndExpectCleanEnd(session);
    }
  }
  for (const std::string& name : temporaries(run->catalogue().parent_path())) {
    broken.push_back("the next start left " + name);
  }
  if (run->folders.data.read("diskcram/catalogue.csv") != before) {
    broken.push_back("the next start changed the catalogue");
  }
  for (std::string& text : broken) text = where + text;
  return broken;
}

TEST(CatalogueKills, EveryWriteSyncAndRenameLeavesACatalogueOfTheLastCommits) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  REQUIRE_CSV_READER();
  if (releaseProgram().empty()) {
    GTEST_SKIP() << "no Release build named: scripts/test builds one and passes it in "
                    "DISKCRAM_RELEASE_BINARY";
  }
  std::map<std::string, std::string> sums = folderSums(prepare()->folders.source.path());

  // The run not killed: its calls on the catalogue, and what it leaves.
  std::vector<TracedCall> calls;
  {
    auto run = prepare();
    TempDir logs;
    std::string log = (logs.path() / "count.log").string();
    {
      TmuxSession session(directProgramOptions(run->folders, releaseProgram(), run->environment()));
      ASSERT_EQ(waitForTextOrEnd(session, optionsScreen), Reached::text) << session.lastScreen();
      AttachedTrace trace(session, *run, log, "");
      // Attaching to a process that is not strace's child needs ptrace rights (root, or Yama's
      // ptrace_scope 0).
      if (!trace.attached) GTEST_SKIP() << "strace cannot attach to the running program";
      ASSERT_TRUE(fillTwoDisks(session)) << session.lastScreen();
      escapeAndExpectCleanEnd(session);
    }
    EXPECT_EQ(judge(*run, sums), std::vector<std::string>{});
    std::optional<std::vector<DiskIndexRow>> rows = catalogueRows(run->catalogue());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 7u) << "the untouched disk's row and three files on each disk";
    calls = tracedCalls(log);
  }
  std::map<std::string, size_t> kinds;
  for (const TracedCall& call : calls) ++kinds[call.name];
  // Four updates: the temporary file written and synced, renamed, the folder synced.
  EXPECT_GE(kinds["write"], 4u);
  EXPECT_EQ(kinds["fsync"], 8u);
  EXPECT_EQ(kinds["rename"], 4u);

  // Each call killed at, a few at a time, each run in folders of its own.
  std::vector<std::pair<std::string, size_t>> points;
  std::map<std::string, size_t> seen;
  for (const TracedCall& call : calls) points.emplace_back(call.name, ++seen[call.name]);
  std::vector<std::vector<std::string>> results(points.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 3; ++worker) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < points.size(); i = next++) {
        results[i] = killAt(points[i].first, points[i].second, sums);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::vector<std::string>& broken : results) {
    for (const std::string& text : broken) ADD_FAILURE() << text;
  }
}

}  // namespace
