// The dates of copies and moved files, through the real program in a pseudo-terminal: with
// DISKCRAM_DATES=source a copy keeps its source's modification time as its write date (as
// mdir lists it) and a Move gives the entry's date back to the host file; without it a copy is
// dated the day it is written. Any other value stops the program at start.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/fat_tools.h"
#include "support/local_time.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::time_t modified(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtime;
}

class FileDatesPty : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_FAT_TOOLS(); }

  // One session on a fresh 1.44 MB image: the folder's file copied (its source deleted), then
  // a second run that moves it back and stops at the summary.
  void copyThenMoveBack(const std::string& dates) {
    fs::path image = folders.data.path() / "floppy.img";
    fs::remove(image);
    ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image.string(), "1440"}).status, 0);
    std::vector<std::pair<std::string, std::string>> environment{{"DISKCRAM_A", image.string()}};
    if (!dates.empty()) environment.push_back({"DISKCRAM_DATES", dates});
    TmuxSession session(programOptions(folders, "", environment));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendKeys({"i", "F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    listing = runFatTool({"mdir", "-i", image.string(), "::"}).output;
    ASSERT_FALSE(fs::exists(source)) << "copied, then its source deleted";

    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."));
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Should they be Left or Moved?")) << session.lastScreen();
    session.sendText("m");
    ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }

  ProgramFolders folders;
  fs::path source = folders.source.path() / "report.txt";
  std::string listing;  // mdir's listing of the disk after the copy
};

TEST_F(FileDatesPty, SourceDatesGoOntoTheCopyAndBackWithAMove) {
  folders.source.write("report.txt", "quarterly figures");
  const std::time_t dated = localTime(1993, 6, 15, 10, 20, 31);
  fs::last_write_time(source, fs::file_time_type::clock::from_sys(
                                  std::chrono::system_clock::from_time_t(dated)));
  copyThenMoveBack("source");
  EXPECT_NE(listing.find("report   txt        17 1993-06-15  10:20"), std::string::npos) << listing;
  EXPECT_EQ(modified(source), localTime(1993, 6, 15, 10, 20, 30)) << "2-second steps";
}

TEST_F(FileDatesPty, WithoutItCopiesAreDatedTheDayTheyAreWritten) {
  for (const char* dates : {"", "written"}) {
    SCOPED_TRACE(dates);
    folders.source.write("report.txt", "quarterly figures");
    fs::last_write_time(source, fs::file_time_type::clock::from_sys(
                                    std::chrono::system_clock::from_time_t(
                                        localTime(1993, 6, 15, 10, 20, 31))));
    copyThenMoveBack(dates);
    EXPECT_NE(listing.find("report   txt        17 " + today()), std::string::npos) << listing;
    EXPECT_GT(modified(source), localTime(2020, 1, 1, 0, 0, 0));
  }
}

TEST_F(FileDatesPty, AnyOtherValueStopsTheProgramAtStart) {
  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_DATES", "bogus"}}));
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 1);
  EXPECT_NE(session.screenAtExit().find("Disk-Cram: DISKCRAM_DATES=bogus is neither source nor "
                                        "written."),
            std::string::npos)
      << session.screenAtExit();
}

}  // namespace
