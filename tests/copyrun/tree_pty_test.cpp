// Folders through the real program in a pseudo-terminal: diskcram /s puts a folder tree onto a
// floppy image under its paths, and a Move with /s brings it back into an empty folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/fat_tools.h"
#include "support/program_session.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every regular file beneath `folder` by its path from it, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    tree[fs::relative(entry.path(), folder).string()] = bytes.str();
  }
  return tree;
}

// A small tree of three levels and one folder five deep, long names and 8.3 ones.
std::map<std::string, std::string> sampleTree() {
  std::map<std::string, std::string> tree = {
      {"top.txt", "at the top"},
      {"docs/README.TXT", "read me"},
      {"docs/gnome things/changelog.Debian.gz", std::string(3000, 'c')},
      {"a/b/c/d/e/five.txt", "five deep"},
  };
  for (int i = 0; i < 20; ++i) {
    tree["docs/gnome things/part " + std::to_string(i) + " of the manual.txt"] =
        std::string(100 + i * 50, static_cast<char>('a' + i));
  }
  return tree;
}

}  // namespace

TEST(TreePty, SlashSCopiesTheTreeAndAMoveWithSlashSBringsItBack) {
  REQUIRE_FAT_TOOLS();
  ProgramFolders folders;
  fs::path image = folders.data.path() / "floppy.img";
  ToolRun made = runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
  ASSERT_EQ(made.status, 0) << made.output;
  const std::map<std::string, std::string> tree = sampleTree();
  for (const auto& [path, data] : tree) folders.source.write(path, data);

  {
    TmuxSession session(programOptions(folders, "/s", {{"DISKCRAM_A", image.string()}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");  // tag every file
    ASSERT_TRUE(checkDiskOfA(session)) << session.lastScreen();
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    EXPECT_EQ(session.lastScreen().find("Error"), std::string::npos) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  EXPECT_TRUE(fsckClean(image));
  TempDir copied;
  ToolRun out =
      runFatTool({"mcopy", "-s", "-n", "-i", image.string(), "::*", copied.path().string()});
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(treeOf(copied.path()), tree);
  EXPECT_TRUE(treeOf(folders.source.path()).empty()) << "every source deleted once copied";
  EXPECT_TRUE(fs::is_directory(folders.source.path() / "docs" / "gnome things"))
      << "the folders stay";

  // Back into an empty folder.
  ProgramFolders back;
  {
    TmuxSession session(programOptions(back, "/s", {{"DISKCRAM_A", image.string()}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Files exist on the destination.")) << session.lastScreen();
    session.sendText("m");
    // The files moved in are the run's candidates now: the run ends at its summary.
    ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
    EXPECT_TRUE(session.waitForText("Total files: 24  of 24")) << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  EXPECT_EQ(treeOf(back.source.path()), tree);
  EXPECT_EQ(mdirBare(image), "") << "the floppy's files and folders moved off";
  EXPECT_TRUE(fsckClean(image));
}
