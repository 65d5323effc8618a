// The progress rows of a copy in a pseudo-terminal while the copy runs: the real program copies
// onto an image whose every write strace holds back a little (the FAT code writes the image with
// pwrite64, and nothing else does), and rows 19 and 20 show the files one after the other, not
// only once the copy is over.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "copyrun/traced_run.h"
#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

constexpr const char* optionsScreen = "Use ← → to highlight";

std::vector<std::string> screenRows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// What rows 19 and 20 show of one file being copied.
struct ProgressShown {
  int counter = 0;
  int total = 0;
  std::string from;  // "C:NAME.EXT"
  std::string to;    // "A:NAME.EXT"
  long size = 0;
};

// The progress of a copy on rows 19 and 20, when they show one.
bool readProgress(const std::string& screen, ProgressShown& shown) {
  static const std::regex counterRow(R"(Copying\.\.\.\s+File:\s+(\d+)\s+of\s+(\d+))");
  static const std::regex fileRow(R"(File:\s+([A-D]:\S+)\s+to\s+([A-D]:\S+)\s+Size:\s+(\d+))");
  std::vector<std::string> rows = screenRows(screen);
  if (rows.size() < 21) return false;
  std::smatch counter;
  std::smatch file;
  if (!std::regex_search(rows[19], counter, counterRow) ||
      !std::regex_search(rows[20], file, fileRow)) {
    return false;
  }
  shown = {std::stoi(counter[1]), std::stoi(counter[2]), file[1], file[2], std::stol(file[3])};
  return true;
}

// From the options screen: every file tagged, F10, ENTER and no preview: the copy begins.
void startCopyOfEveryFile(TmuxSession& session) {
  ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
  session.sendKeys({"i", "F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER.")) << session.lastScreen();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)")) << session.lastScreen();
  session.sendText("n");
}

TEST(ProgressPty, TheCopyShowsEachFileWhileItRuns) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  ProgramFolders folders;
  std::filesystem::path image = folders.data.path() / "floppy.img";
  ToolRun made = runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
  ASSERT_EQ(made.status, 0) << made.output;
  std::map<std::string, std::string> files;
  for (int n = 1; n <= 8; ++n) {
    std::string name = "PROG" + std::to_string(n) + ".TXT";
    files[name] = std::string(1000 + 700 * static_cast<size_t>(n), static_cast<char>('a' + n));
    folders.source.write(name, files[name]);
  }

  // 30 ms after each write of the image: a floppy drive's pace, the folder left at full speed.
  TmuxSession session(tracedProgramOptions(
      folders, programPath(), "/dev/null",
      {"-e", "trace=pwrite64", "-e", "inject=pwrite64:delay_exit=30000"},
      {{"DISKCRAM_A", image.string()}}));
  ASSERT_NO_FATAL_FAILURE(startCopyOfEveryFile(session));

  // Every state of the progress rows seen until the options screen is back.
  std::map<int, ProgressShown> seen;
  std::vector<std::string> faults;
  ASSERT_TRUE(session.waitForScreen(
      [&](const std::string& screen) {
        if (screen.find(optionsScreen) != std::string::npos) return true;
        ProgressShown shown;
        if (!readProgress(screen, shown)) return false;
        auto earlier = seen.find(shown.counter);
        if (earlier != seen.end() && earlier->second.from != shown.from) {
          faults.push_back("file " + std::to_string(shown.counter) + " shown as " +
                           earlier->second.from + " and as " + shown.from);
        }
        seen[shown.counter] = shown;
        return false;
      },
      std::chrono::seconds(60)))
      << session.lastScreen();
  EXPECT_EQ(faults, std::vector<std::string>{});

  EXPECT_GE(seen.size(), 2u) << "the progress rows showed " << seen.size()
                             << " of the 8 files while the copy ran";
  std::set<std::string> names;
  for (const auto& [counter, shown] : seen) {
    EXPECT_TRUE(names.insert(shown.from).second) << shown.from << " shown under two counters";
    SCOPED_TRACE("file " + std::to_string(counter) + " " + shown.from);
    EXPECT_EQ(shown.total, 8);
    EXPECT_GE(counter, 1);
    EXPECT_LE(counter, 8);
    ASSERT_EQ(shown.from.rfind("C:", 0), 0u);
    std::string name = shown.from.substr(2);
    EXPECT_EQ(shown.to, "A:" + name);
    ASSERT_TRUE(files.count(name));
    EXPECT_EQ(shown.size, static_cast<long>(files[name].size()));
  }

  // The copy is complete all the same.
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(mtype(image, "::" + name), bytes) << name;
    EXPECT_FALSE(std::filesystem::exists(folders.source.path() / name)) << name;
  }
  EXPECT_TRUE(fsckClean(image));
  escapeAndExpectCleanEnd(session);
}

// Once the pass is on the disk, the sources are deleted one by one: the rows name the file whose
// source goes, under the copy's text, not "Verifying..." of the pass before. strace holds each
// unlink back a little, so that each deletion can be seen.
TEST(ProgressPty, TheRowsNameEachFileWhoseSourceIsDeleted) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  ProgramFolders folders;
  std::filesystem::path image = folders.data.path() / "floppy.img";
  ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image.string(), "1440"}).status, 0);
  const std::vector<std::string> names = {"DEL1.TXT", "DEL2.TXT", "DEL3.TXT"};
  for (const std::string& name : names) folders.source.write(name, "to go " + name);
  TmuxSession session(tracedProgramOptions(
      folders, programPath(), "/dev/null",
      {"-e", "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:delay_enter=400000"},
      {{"DISKCRAM_A", image.string()}}));
  ASSERT_NO_FATAL_FAILURE(startCopyOfEveryFile(session));

  // While the first source is gone and the second not yet, the second's deletion is under way
  // (400 ms): within it the rows name the second file under the copy's text. The terminal may
  // still show the frame before for a moment, so the rows are looked at until the window ends.
  const std::filesystem::path first = folders.source.path() / names[0];
  const std::filesystem::path second = folders.source.path() / names[1];
  bool named = false;
  std::string during;
  ASSERT_TRUE(session.waitForScreen(
      [&](const std::string& screen) {
        if (std::filesystem::exists(first)) return false;
        if (!std::filesystem::exists(second)) return true;  // the window is over
        during = screen;
        ProgressShown shown;
        named = readProgress(screen, shown) && shown.counter == 2 && shown.total == 3 &&
                screen.find("Verifying") == std::string::npos;
        return named;
      },
      std::chrono::seconds(30)))
      << session.lastScreen();
  EXPECT_TRUE(named) << "while the second source was deleted the rows showed:\n" << during;
  ASSERT_TRUE(session.waitForText(optionsScreen, std::chrono::seconds(30))) << session.lastScreen();
  for (const std::string& name : names) EXPECT_EQ(mtype(image, "::" + name), "to go " + name);
  escapeAndExpectCleanEnd(session);
}

}  // namespace
