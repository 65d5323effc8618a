// The real program, an optimised build, killed by strace at one read, write or sync of the floppy
// image or one sync, rename, link or unlink of a move or a copy, at about ten points sampled over
// the phases of the run: a check that the real process, its system calls and its next start
// keep the promises. The cut at every host call is host_cut_test's, in-process, and the cut at
// every write of the floppy image the FAT code's. After every kill each file is on the floppy,
// in the folder under its own name, or both, intact, and every file of the floppy is whole under
// its long name; fsck.fat finds lost clusters and long-name parts no reader shows at worst; and
// the next start in the folder, with its disk check, removes what the killed process left there
// and beside the image, never what a running instance is still writing, and confirms a copy
// onto the disk, whose pass frees what the cut left: fsck.fat finds nothing at all afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "copyrun/promises.h"
#include "copyrun/traced_run.h"
#include "support/fat_tools.h"
#include "support/program_session.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The calls a kill point is chosen among: every read and write of the image (the FAT code
// reads it with pread64 and writes it with pwrite64, and nothing else does), the writeback and
// syncs that order its writes, the syncs of the folder's files, and every change of a name in
// the folder.
const std::vector<std::string> watchedCalls = {
    "pread64", "pwrite64", "sync_file_range", "fdatasync", "fsync", "rename",
    "renameat", "renameat2", "link",          "linkat",    "unlink", "unlinkat"};

// Kill points run at the same time, each in folders and a terminal of its own.
constexpr int concurrentRuns = 3;


std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
  return text;
}

// The optimised program: DISKCRAM_RELEASE_BINARY from the environment, else the one the build
// was configured with (scripts/test builds it and names it); "" when neither names one.
std::string releaseProgram() {
  if (const char* binary = std::getenv("DISKCRAM_RELEASE_BINARY"); binary && *binary) return binary;
  return DISKCRAM_RELEASE_BINARY_PATH;
}

// The hidden files the program leaves beside an image while it runs: a blank image being made,
// the claim of a blank disk.
std::vector<std::string> besideImages(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folderListing(folder)) {
    if (name.starts_with('.') && (name.ends_with(".tmp") || name.ends_with(".claim"))) {
      names.push_back(name);
    }
  }
  return names;
}

// A screen text and the keys that answer it.
struct Answer {
  std::string text;
  std::vector<std::string> keys;
};
// The screen texts one of which comes next, each with its answer.
using Step = std::vector<Answer>;

constexpr const char* optionsScreen = "Use ← → to highlight";

Step when(const std::string& text, std::vector<std::string> keys) { return {{text, std::move(keys)}}; }
// The question whether to view the plan, or the plain ENTER prompt of a plan with nothing to
// browse.
Step atPreview(std::vector<std::string> viewKeys, std::vector<std::string> enterKeys) {
  return {{"View files before copying?", std::move(viewKeys)},
          {"Hit ENTER to begin copying.", std::move(enterKeys)}};
}

// A run to kill: the files on the floppy and in the folder before it, the keys from the start to
// the options screen after it, and about how many kill points to sample.
struct SweepCase {
  const char* name;
  std::vector<Original> onFloppy;
  std::vector<Original> inFolder;
  bool mformat;  // the image made by mformat, else by mkfs.fat
  std::vector<Step> steps;
  size_t killPoints;
  bool blankSeries = false;  // A: a series whose first disk is still to be made, not the image
};

struct RunFolders {
  ProgramFolders folders;
  fs::path image;      // the disk the run writes
  std::string driveA;  // what DISKCRAM_A names: the image, or the series it is the first of
};

// A fresh folder and image as the case starts from.
std::unique_ptr<RunFolders> prepare(const SweepCase& sweep, const std::vector<uint8_t>& image) {
  auto run = std::make_unique<RunFolders>();
  if (sweep.blankSeries) {
    fs::path disks = run->folders.data.path() / "disks";
    fs::create_directory(disks);
    run->image = disks / "disk01.img";
    run->driveA = (disks / "disk%02d.img").string();
  } else {
    run->image = run->folders.data.path() / "floppy.img";
    run->driveA = run->image.string();
    writeImage(run->image, image);
  }
  writeFiles(run->folders.source.path(), sweep.inFolder);
  return run;
}

Environment driveA(const RunFolders& run) { return {{"DISKCRAM_A", run.driveA}}; }

// Goes through the steps until the program ends; true when it got through them all.
bool drive(TmuxSession& session, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    std::vector<std::string> texts;
    for (const Answer& answer : step) texts.push_back(answer.text);
    size_t which = 0;
    Reached reached = waitForTextOrEnd(session, texts, which);
    if (reached == Reached::end) return false;
    if (reached == Reached::timeout) {
      ADD_FAILURE() << "neither \"" << texts.front() << "\" nor the end came\n"
                    << session.lastScreen();
      return false;
    }
    const std::vector<std::string>& keys = step[which].keys;
    if (!keys.empty() && !sendKeysUnlessEnded(session, keys)) return false;
  }
  return true;
}

// The calls of the whole run, not killed; checks that the run does what the case says.
std::vector<TracedCall> countCalls(const SweepCase& sweep, const std::vector<uint8_t>& image) {
  auto run = prepare(sweep, image);
  TempDir logs;
  std::string log = (logs.path() / "count.log").string();
  {
    TmuxSession session(tracedProgramOptions(run->folders, releaseProgram(), log,
                                             {"-y", "-e", "trace=" + joined(watchedCalls)},
                                             driveA(*run)));
    EXPECT_TRUE(drive(session, sweep.steps)) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  // The files end where the run puts them: on the floppy after a copy, in the folder after a move.
  Seen seen = look(run->image, run->folders.source.path());
  std::vector<Original> all = sweep.onFloppy;
  all.insert(all.end(), sweep.inFolder.begin(), sweep.inFolder.end());
  EXPECT_EQ(brokenPromises(seen, all), std::vector<std::string>{});
  EXPECT_EQ(seen.fsckStatus, 0) << seen.fsckReport;
  EXPECT_EQ(strangers(seen.folder, all), std::vector<std::string>{});
  EXPECT_EQ(misplacedFiles(seen, sweep.onFloppy, sweep.inFolder), std::vector<std::string>{})
      << "the run not killed";
  std::vector<TracedCall> calls = tracedCalls(log);
  for (const TracedCall& call : calls) {
    if (call.name == "pwrite64") {
      EXPECT_NE(call.line.find(run->image.string()), std::string::npos)
          << "a pwrite64 that is no write of the image: " << call.line;
    }
  }
  return calls;
}

// Kill points spread evenly over calls 0 .. total-1: one in each of `wanted` equal stretches,
// at an offset that moves on by the golden ratio from one stretch to the next, so that a run
// made of the same few calls per file is killed at each of them, not always at the same one.
// The first and the last call are always among them; one point alone is the first call.
std::vector<size_t> spread(size_t total, size_t wanted) {
  std::vector<size_t> points;
  if (wanted == 1 && total > 0) return {0};
  if (total <= wanted || wanted < 2) {
    for (size_t k = 0; k < total; ++k) points.push_back(k);
    return points;
  }
  double width = static_cast<double>(total) / static_cast<double>(wanted);
  double offset = 0;
  for (size_t i = 0; i < wanted; ++i) {
    points.push_back(static_cast<size_t>(static_cast<double>(i) * width + offset * width));
    offset += 0.6180339887498949;
    offset -= static_cast<double>(static_cast<int>(offset));
  }
  points.front() = 0;
  points.back() = total - 1;
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// The kill points of a run: for each kind of call, its share of `wanted` spread over its
// occurrences, and at least one of every kind, so that each phase of the run (its reads, its
// writes, its syncs, its renames and deletions) is killed at, whatever its share of the calls.
std::vector<size_t> killPoints(const std::vector<TracedCall>& calls, size_t wanted) {
  constexpr size_t fewest = 1;
  std::map<std::string, std::vector<size_t>> byKind;
  for (size_t k = 0; k < calls.size(); ++k) byKind[calls[k].name].push_back(k);
  std::vector<size_t> points;
  for (const auto& [name, occurrences] : byKind) {
    size_t share = std::max(std::min(fewest, occurrences.size()),
                            wanted * occurrences.size() / calls.size());
    for (size_t at : spread(occurrences.size(), share)) points.push_back(occurrences[at]);
  }
  std::sort(points.begin(), points.end());
  return points;
}

struct KillOutcome {
  std::vector<std::string> broken;  // the promises broken, after a line that says where
  bool leftFiles = false;           // the killed process left files of its own in the folder
  bool leftUnfinishedCopy = false;  // the copy it was writing, empty on the floppy
  bool leftBlankImage = false;      // a blank image half made, beside the image
};

// The next start after a kill: its disk check, then a copy onto the disk confirmed (the floppy's
// files left on it), until the options screen is back. Empty when it got there, else what went
// wrong.
std::string nextStart(TmuxSession& session) {
  if (!drive(session, {when(optionsScreen, {"i", "F10"}),
                       when("Insert disk in drive A: and press ENTER.", {"Enter"})})) {
    return "the next start ended before its disk check:\n" + session.lastScreen();
  }
  const std::string nothingTagged = "Error: There are no tagged files.";
  const std::vector<Answer> answers = {
      {optionsScreen, {}},
      {"Should they be Left or Moved?", {"l"}},
      {"View files before copying?", {"n"}},
      {"Hit ENTER to begin copying.", {"Enter"}},
      {nothingTagged, {"Escape"}},  // all of the folder is on the disk
      {"Error:", {"Escape"}},
  };
  std::vector<std::string> texts;
  for (const Answer& answer : answers) texts.push_back(answer.text);
  for (int question = 0; question < 8; ++question) {
    size_t which = 0;
    Reached reached = waitForTextOrEnd(session, texts, which);
    if (reached == Reached::end) return "the next start ended in its run:\n" + session.lastScreen();
    if (reached == Reached::timeout) {
      return "the next start's run stopped at:\n" + session.lastScreen();
    }
    const Answer& answer = answers[which];
    if (answer.text == optionsScreen) return "";
    if (answer.text == "Error:") {
      return "the next start's pass was refused:\n" + session.lastScreen();
    }
    if (!sendKeysUnlessEnded(session, answer.keys)) return "the next start ended in its run";
    // Answered once: the next text is looked for once this one has gone.
    if (!session.waitForScreen([&](const std::string& screen) {
          return screen.find(answer.text) == std::string::npos ||
                 session.format("#{pane_dead}") == "1";
        })) {
      return "the next start did not take the answer to:\n" + session.lastScreen();
    }
  }
  return "the next start's run does not end:\n" + session.lastScreen();
}

// Kills a fresh run at call `point` of `calls` and judges what it leaves.
KillOutcome killAt(const SweepCase& sweep, const std::vector<uint8_t>& image,
                   const std::vector<TracedCall>& calls, size_t point) {
  const std::string& call = calls[point].name;
  size_t occurrence = 0;
  for (size_t k = 0; k <= point; ++k) occurrence += calls[k].name == call;
  std::string where = call + " #" + std::to_string(occurrence) + " (call " +
                      std::to_string(point + 1) + " of " + std::to_string(calls.size()) + ")";
  std::vector<Original> all = sweep.onFloppy;
  all.insert(all.end(), sweep.inFolder.begin(), sweep.inFolder.end());

  auto run = prepare(sweep, image);
  TempDir logs;
  std::string log = (logs.path() / "kill.log").string();
  KillOutcome outcome;
  std::vector<std::string>& broken = outcome.broken;
  {
    TmuxSession session(tracedProgramOptions(
        run->folders, releaseProgram(), log,
        {"-e", "trace=" + call, "-e",
         "inject=" + call + ":signal=KILL:when=" + std::to_string(occurrence)},
        driveA(*run)));
    if (drive(session, sweep.steps)) sendKeysUnlessEnded(session, {"Escape"});
    if (!session.waitForExit()) {
      broken = {"to be killed at " + where + ", the program neither ended nor was killed:\n" +
                session.lastScreen()};
      return outcome;
    }
    if (session.exitSignal() != SIGKILL) {
      broken = {"the run ended without reaching " + where};
      return outcome;
    }
  }

  Seen seen = look(run->image, run->folders.source.path());
  int unfinished = 0;
  broken = brokenPromises(seen, all, &unfinished);
  std::vector<std::string> left = strangers(seen.folder, all);
  outcome.leftFiles = !left.empty();
  outcome.leftUnfinishedCopy = unfinished > 0;
  const fs::path imageFolder = run->image.parent_path();
  std::vector<std::string> beside = besideImages(imageFolder);
  outcome.leftBlankImage = std::any_of(beside.begin(), beside.end(), [](const std::string& name) {
    return name.ends_with(".tmp");
  });

  // The next start in the folder removes what the killed process left, and only that; its disk
  // check removes what it left beside the image. It names that disk alone: of a series, the
  // check would pass over a disk that holds files.
  {
    TmuxSession session(directProgramOptions(run->folders, releaseProgram(),
                                              {{"DISKCRAM_A", run->image.string()}}));
    std::string failure = nextStart(session);
    if (failure.empty()) {
      escapeAndExpectCleanEnd(session);
    } else {
      broken.push_back(failure);
    }
  }
  std::map<std::string, std::string> after = folderFiles(run->folders.source.path());
  for (const std::string& name : strangers(after, all)) {
    broken.push_back("the next start left " + name + " of the killed process in the folder");
  }
  for (const std::string& name : besideImages(imageFolder)) {
    broken.push_back("the next start's disk check left " + name + " beside the image");
  }
  // Its pass moved files of the folder onto the disk: each must still be in one place or both,
  // intact, and the disk clean.
  Seen passed = look(run->image, run->folders.source.path());
  for (const std::string& promise : brokenPromises(passed, all, nullptr, true)) {
    broken.push_back("after the next start's pass: " + promise);
  }
  if (!broken.empty()) {
    std::string leftText;
    for (const std::string& name : left) leftText += " " + name;
    broken.insert(broken.begin(), "killed at " + where + "; left in the folder:" +
                                      (leftText.empty() ? " nothing else" : leftText));
  }
  return outcome;
}

// How many kill points left what: files of their own in the folder, an empty unfinished copy on
// the floppy, a blank image half made beside the image.
struct SweepTotals {
  size_t leftFiles = 0;
  size_t leftUnfinishedCopies = 0;
  size_t leftBlankImages = 0;
};

void sweepKills(const SweepCase& sweep, SweepTotals* totals = nullptr) {
  std::string program = releaseProgram();
  if (program.empty()) {
    GTEST_SKIP() << "no Release build named: scripts/test builds one and passes it in "
                    "DISKCRAM_RELEASE_BINARY";
  }
  ASSERT_TRUE(fs::exists(program)) << program;
  auto started = std::chrono::steady_clock::now();
  std::vector<uint8_t> image = imageHolding(sweep.onFloppy, sweep.mformat);
  std::vector<TracedCall> calls = countCalls(sweep, image);
  ASSERT_FALSE(calls.empty()) << "strace recorded no call of the run";
  if (::testing::Test::HasFailure()) return;

  std::map<std::string, size_t> kinds;
  for (const TracedCall& call : calls) ++kinds[call.name];
  std::vector<size_t> points = killPoints(calls, sweep.killPoints);
  // Each kill point runs in folders of its own; most of a run is waiting for the program, so
  // a few run at once.
  std::vector<KillOutcome> results(points.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < concurrentRuns; ++worker) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < points.size(); i = next++) {
        results[i] = killAt(sweep, image, calls, points[i]);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::map<std::string, size_t> sampled;
  size_t failing = 0;
  SweepTotals left;
  for (size_t i = 0; i < points.size(); ++i) {
    ++sampled[calls[points[i]].name];
    left.leftFiles += results[i].leftFiles;
    left.leftUnfinishedCopies += results[i].leftUnfinishedCopy;
    left.leftBlankImages += results[i].leftBlankImage;
    const std::vector<std::string>& broken = results[i].broken;
    if (broken.empty()) continue;
    ++failing;
    std::string text;
    for (size_t line = 0; line < broken.size() && line < 12; ++line) text += broken[line] + "\n";
    if (broken.size() > 12) text += "... " + std::to_string(broken.size() - 12) + " more\n";
    ADD_FAILURE() << sweep.name << ": " << text;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - started);
  std::string counts;
  for (const auto& [name, count] : kinds) {
    counts += " " + name + " " + std::to_string(sampled[name]) + "/" + std::to_string(count);
  }
  std::cout << sweep.name << ": " << points.size() << " kill points of " << calls.size()
            << " calls (killed/called:" << counts << "); " << left.leftFiles
            << " left files of their own in the folder, " << left.leftUnfinishedCopies
            << " an empty unfinished copy on the floppy, " << left.leftBlankImages
            << " a blank image half made; " << failing << " broke a promise; "
            << seconds.count() << " s\n";
  if (totals) *totals = left;
}

// The ordinal among the run's openat calls of the one that creates the first file in the
// folder: the temporary file of the first file moved.
size_t temporaryCreation(const std::vector<Original>& files, const std::vector<Step>& steps) {
  ProgramFolders folders;
  fs::path image = folders.data.path() / "floppy.img";
  writeImage(image, imageHolding(files, true));
  TempDir logs;
  std::string log = (logs.path() / "openat.log").string();
  {
    TmuxSession session(tracedProgramOptions(folders, releaseProgram(), log,
                                             {"-y", "-e", "trace=openat"},
                                             {{"DISKCRAM_A", image.string()}}));
    EXPECT_TRUE(drive(session, steps)) << session.lastScreen();
    EXPECT_TRUE(drive(session, {atPreview({"Escape"}, {"Escape"}), when(optionsScreen, {})}))
        << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  size_t ordinal = 0;
  for (const TracedCall& call : tracedCalls(log)) {
    if (call.name != "openat") continue;
    ++ordinal;
    if (call.line.find("O_CREAT") != std::string::npos &&
        call.line.find(folders.source.path().string()) != std::string::npos) {
      return ordinal;
    }
  }
  ADD_FAILURE() << "no openat created a file in the folder during the move";
  return 0;
}

// One move stopped just after it has created its first temporary file, and one killed at its
// first rename or link, both into one folder: the next start removes the temporary file of the
// killed move and keeps the stopped one's, whose move ends well once it goes on.
TEST(KillSweep, ANewStartRemovesOnlyTheTemporaryFilesOfProcessesThatNoLongerRun) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  std::string program = releaseProgram();
  if (program.empty()) {
    GTEST_SKIP() << "no Release build named: scripts/test builds one and passes it in "
                    "DISKCRAM_RELEASE_BINARY";
  }
  ASSERT_TRUE(fs::exists(program)) << program;
  const std::vector<Original> liveFiles = makeOriginals("LV", "BIN", 5, 9000);
  const std::vector<Original> killedFiles = makeOriginals("KL", "BIN", 5, 9100);
  const std::vector<Step> moveSteps = {when(optionsScreen, {"F10"}),
                                       when("Insert disk in drive A: and press ENTER.", {"Enter"}),
                                       when("Should they be Left or Moved?", {"m"})};
  size_t creation = temporaryCreation(liveFiles, moveSteps);
  ASSERT_GT(creation, 0u);

  ProgramFolders folders;
  fs::path liveImage = folders.data.path() / "live.img";
  fs::path killedImage = folders.data.path() / "killed.img";
  writeImage(liveImage, imageHolding(liveFiles, true));
  writeImage(killedImage, imageHolding(killedFiles, true));
  TempDir logs;

  // The stopped move: SIGSTOP comes as the openat that creates its temporary file returns.
  TmuxSession live(tracedProgramOptions(
      folders, program, (logs.path() / "live.log").string(),
      {"-e", "trace=openat", "-e", "inject=openat:signal=STOP:when=" + std::to_string(creation)},
      {{"DISKCRAM_A", liveImage.string()}}));
  ASSERT_TRUE(drive(live, moveSteps)) << live.lastScreen();
  int livePid = 0;
  ASSERT_TRUE(live.waitForScreen([&](const std::string&) {
    livePid = tracedProgramPid(live);
    char state = livePid == 0 ? 0 : processState(livePid);
    return state == 't' || state == 'T';
  })) << "the move was never stopped\n" << live.lastScreen();
  std::map<std::string, std::string> liveTemporaries = folderFiles(folders.source.path());
  ASSERT_FALSE(liveTemporaries.empty()) << "the stopped move has created no file in the folder";

  // The killed move: its own start, too, must keep the stopped move's file.
  {
    const std::string calls = "rename,renameat,renameat2,link,linkat";
    TmuxSession killed(tracedProgramOptions(
        folders, program, (logs.path() / "killed.log").string(),
        {"-e", "trace=" + calls, "-e", "inject=" + calls + ":signal=KILL:when=1"},
        {{"DISKCRAM_A", killedImage.string()}}));
    drive(killed, moveSteps);
    ASSERT_TRUE(killed.waitForExit()) << killed.lastScreen();
    ASSERT_EQ(killed.exitSignal(), SIGKILL) << "the move reached no rename or link";
  }
  std::map<std::string, std::string> afterKill = folderFiles(folders.source.path());
  std::vector<std::string> killedTemporaries;
  for (const std::string& name : strangers(afterKill, killedFiles)) {
    if (!liveTemporaries.count(name)) killedTemporaries.push_back(name);
  }
  ASSERT_FALSE(killedTemporaries.empty()) << "the killed move left nothing to remove";
  for (const auto& [name, bytes] : liveTemporaries) {
    EXPECT_TRUE(afterKill.count(name)) << "the killed move's start removed " << name
                                       << " of the stopped one";
  }
  EXPECT_EQ(brokenPromises(look(killedImage, folders.source.path()), killedFiles),
            std::vector<std::string>{});

  // The next start.
  {
    TmuxSession again(directProgramOptions(folders, program, {}));
    ASSERT_EQ(waitForTextOrEnd(again, optionsScreen), Reached::text) << again.lastScreen();
    escapeAndExpectCleanEnd(again);
  }
  std::map<std::string, std::string> afterStart = folderFiles(folders.source.path());
  for (const auto& [name, bytes] : liveTemporaries) {
    EXPECT_TRUE(afterStart.count(name)) << name << " of the stopped move was removed";
  }
  for (const std::string& name : killedTemporaries) {
    EXPECT_FALSE(afterStart.count(name)) << name << " of the killed move is still there";
  }

  // The stopped move goes on and ends with every file in the folder, the floppy empty.
  ASSERT_EQ(kill(livePid, SIGCONT), 0);
  ASSERT_TRUE(drive(live, {atPreview({"Escape"}, {"Escape"}), when(optionsScreen, {})}))
      << live.lastScreen();
  escapeAndExpectCleanEnd(live);
  Seen seen = look(liveImage, folders.source.path());
  EXPECT_EQ(brokenPromises(seen, liveFiles), std::vector<std::string>{});
  EXPECT_TRUE(seen.floppy.empty());
  for (const Original& file : liveFiles) {
    EXPECT_EQ(seen.folder[file.name], file.bytes) << file.name;
  }
  for (const auto& [name, bytes] : liveTemporaries) {
    EXPECT_FALSE(seen.folder.count(name))
        << name << " is still there after its move ended";
  }
}

const std::vector<Original>& movedFiles() {
  static const std::vector<Original> files = makeOriginals("MV", "BIN", 60, 1000, 3);
  return files;
}

const std::vector<Original>& foldersOwnFiles() {
  static const std::vector<Original> files = {{"KEEP.TXT", distinctBytes(7, 700)},
                                              {"NOTES.DOC", distinctBytes(8, 1600)},
                                              {"ZZ.DAT", distinctBytes(9, 3)}};
  return files;
}

const std::vector<Original>& copiedFiles() {
  static const std::vector<Original> files = makeOriginals("CP", "DAT", 200, 5000, 50);
  return files;
}

// A move of 60 files, a third of them with long names, off a floppy made by mformat into a
// folder with files of its own; the run stops at the preview question.
TEST(KillSweep, MoveOffTheFloppyKeepsEveryFile) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  sweepKills({"move of 60 files",
              movedFiles(),
              foldersOwnFiles(),
              true,
              {when(optionsScreen, {"F10"}),
               when("Insert disk in drive A: and press ENTER.", {"Enter"}),
               when("Should they be Left or Moved?", {"m"}),
               atPreview({"Escape"}, {"Escape"}),
               when(optionsScreen, {})},
              10});
}

// A copy of 200 files, four with long names, onto a blank floppy made by mkfs.fat, each source
// deleted once its copy has been verified.
TEST(KillSweep, CopyOntoABlankFloppyKeepsEveryFile) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  sweepKills({"copy of 200 files",
              {},
              copiedFiles(),
              false,
              {when(optionsScreen, {"i", "F10"}),
               when("Insert disk in drive A: and press ENTER.", {"Enter"}),
               atPreview({"n"}, {"Enter"}),
               when(optionsScreen, {})},
              10});
}

// A copy of 30 files onto the first disk of a series, a blank one made at the first write:
// kills while the image is written under its hidden name and renamed into place leave that
// file, which the next start's disk check removes.
TEST(KillSweep, CopyOntoANewDiskOfASeriesLeavesNoStrayImage) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  SweepTotals totals;
  sweepKills({"copy onto a new disk of a series",
              {},
              makeOriginals("NW", "DAT", 30, 7000, 10),
              false,
              {when(optionsScreen, {"i", "F10"}),
               when("Insert disk in drive A: and press ENTER.", {"Enter"}),
               atPreview({"n"}, {"Enter"}),
               when(optionsScreen, {})},
              10,
              true},
             &totals);
  EXPECT_GT(totals.leftBlankImages, 0u) << "no kill came while the blank image was made";
}

}  // namespace
