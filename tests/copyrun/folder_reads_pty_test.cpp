// How often the real program reads the source folder: strace counts the listings of the folder
// (getdents64 to its end) from the start to the end of a copy run of files whose host names are
// not their DOS names, so that finding each by its DOS name would take a listing of its own. The
// folder is read at start and once at the run's disk check, not for each file; and the check
// takes names alone from its listing: it reads the attributes (getxattr) of no file, as the
// empty files of the folder, which no table holds, show.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "copyrun/traced_run.h"
#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

constexpr const char* optionsScreen = "Use ← → to highlight";

TEST(FolderReadsPty, TheSourceFolderIsReadOncePerDiskCheckForItsNamesAlone) {
  REQUIRE_FAT_TOOLS();
  REQUIRE_STRACE();
  ProgramFolders folders;
  std::filesystem::path image = folders.data.path() / "floppy.img";
  ToolRun made = runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
  ASSERT_EQ(made.status, 0) << made.output;
  constexpr int files = 30;
  for (int n = 0; n < files; ++n) {
    folders.source.write("file " + std::to_string(n) + ".txt", std::string(700 + 31 * n, 'f'));
  }
  constexpr int emptyFiles = 3;
  for (int n = 0; n < emptyFiles; ++n) folders.source.write("empty " + std::to_string(n), "");
  std::filesystem::path log = folders.data.path() / "reads.log";
  {
    TmuxSession session(tracedProgramOptions(folders, programPath(), log.string(),
                                             {"-y", "-e", "trace=getdents64,getxattr"},
                                             {{"DISKCRAM_A", image.string()}}));
    ASSERT_EQ(waitForTextOrEnd(session, optionsScreen), Reached::text) << session.lastScreen();
    session.sendKeys({"i", "F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)"))
        << session.lastScreen();
    session.sendText("n");
    ASSERT_EQ(waitForTextOrEnd(session, optionsScreen), Reached::text) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  // A listing ends with the call that returns nothing.
  std::string folder = std::filesystem::canonical(folders.source.path()).string();
  int listings = 0;
  int emptyReadAtStart = 0;  // attributes of the empty files read by the start's scan
  int emptyReadLater = 0;    // ... and from the disk check's listing on
  std::string calls;
  for (const TracedCall& call : tracedCalls(log.string())) {
    calls += call.line + "\n";
    if (call.name == "getxattr") {
      bool ofEmptyFile = call.line.find("getxattr(\"empty ") != std::string::npos;
      (listings < 2 ? emptyReadAtStart : emptyReadLater) += ofEmptyFile;
      continue;
    }
    bool ofFolder = call.line.find("<" + folder + ">") != std::string::npos;
    bool ended = call.line.ends_with(" = 0");
    listings += ofFolder && ended;
  }
  EXPECT_GE(listings, 2) << "the start's scan and the disk check\n" << calls;
  EXPECT_LE(listings, 4) << files << " files copied, the folder read " << listings << " times";
  EXPECT_GE(emptyReadAtStart, emptyFiles) << "the scan reads every file's attributes\n" << calls;
  EXPECT_EQ(emptyReadLater, 0) << "the disk check reads names alone\n" << calls;
  EXPECT_EQ(mtype(image, "::file 7.txt"), std::string(700 + 31 * 7, 'f'));
  EXPECT_FALSE(std::filesystem::exists(folders.source.path() / "file 7.txt"));
}

}  // namespace
