// Every file of the folder accounted for, through the real program in a pseudo-terminal: what
// fits is copied (names a long name cannot hold under their aliases), and the lines printed
// after the terminal is given back name what stayed and why, before "Left in the folder".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

// The console lines after the banner's second line, trailing blank lines dropped.
std::vector<std::string> endLinesOf(const std::string& console) {
  std::vector<std::string> rows;
  std::istringstream stream(console);
  for (std::string line; std::getline(stream, line);) rows.push_back(line);
  auto banner = std::find(rows.begin(), rows.end(),
                          "Free software: fills a floppy or floppy image to the last cluster.");
  if (banner == rows.end()) return rows;
  std::vector<std::string> after(banner + 1, rows.end());
  while (!after.empty() && after.back().empty()) after.pop_back();
  return after;
}

class FilesAccountedPty : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    image = folders.data.path() / "floppy.img";
  }

  void makeImage() {
    ToolRun made = runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
    ASSERT_EQ(made.status, 0) << made.output;
  }

  TmuxOptions options() { return programOptions(folders, "", {{"DISKCRAM_A", image.string()}}); }

  ProgramFolders folders;
  fs::path image;
};

// A folder as collectors have them: files no floppy holds, names with a colon and with a byte
// that is no UTF-8, a sub-folder, a folder of the images, small files. Every file that fits
// goes onto the disk in one run, with no error row; the end names the rest.
TEST_F(FilesAccountedPty, WhatFitsIsCopiedAndTheEndNamesWhatStayed) {
  makeImage();
  const fs::path& source = folders.source.path();
  folders.source.write("watch", std::string(1600000, 'w'));
  const std::string hostile = "tape\x01\xFF" + std::string(80, 'z') + ".bin";
  folders.source.write(hostile, std::string(1500000, 't'));
  folders.source.write("a:b.txt", "colon in the name");
  folders.source.write("bad\xFF.txt", "byte FFh in the name");
  folders.source.write("readme.txt", "small");
  folders.source.write("NOTES.TXT", "notes");
  fs::create_directories(source / "docs" / "deeper");
  folders.source.write("docs/one.txt", "one");
  folders.source.write("docs/deeper/two.txt", "two");
  folders.source.write("docs/empty.txt", "");
  fs::create_directories(source / ".hidden");
  folders.source.write(".hidden/secret.txt", "not counted");
  fs::create_symlink(source / "docs", source / "link-to-docs");
  fs::create_directories(source / "disks");  // the README's folder of images: left out
  folders.source.write("disks/unrelated.img", "x");
  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", image.string()},
                                                   {"DISKCRAM_B", "disks/disk%02d.img"}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");  // tag every file
  checkDiskOfAUntil(session, "View files before copying? (Yes or No)");
  EXPECT_TRUE(session.waitForText("Total files: 4   of 6")) << session.lastScreen();
  session.sendText("n");
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  EXPECT_EQ(session.lastScreen().find("Error"), std::string::npos) << session.lastScreen();

  EXPECT_EQ(mtype(image, "::A_B~1.TXT"), "colon in the name");
  EXPECT_EQ(mtype(image, "::BAD_~1.TXT"), "byte FFh in the name");
  EXPECT_EQ(mtype(image, "::readme.txt"), "small");
  EXPECT_EQ(mtype(image, "::NOTES.TXT"), "notes");
  EXPECT_TRUE(fsckClean(image));
  EXPECT_FALSE(fs::exists(source / "a:b.txt")) << "copied, so its source was deleted";
  EXPECT_FALSE(fs::exists(source / "bad\xFF.txt"));
  EXPECT_TRUE(fs::exists(source / "watch"));

  EXPECT_EQ(endLinesOf(escapeAndExpectCleanEnd(session)),
            (std::vector<std::string>{"A: ~/floppy.img  4 files, 47 bytes",
                                      "Larger than a disk: watch (1600000 bytes)",
                                      // a control character and byte FFh as '?', cut at 80
                                      ("Larger than a disk: tape??" + std::string(80, 'z'))
                                              .substr(0, 77) + "...",
                                      "Folders left alone: 1 (2 files) (diskcram /s takes them)",
                                      "Catalogue: ~/diskcram/catalogue.csv",
                                      "Left in the folder: nothing to copy"}));
}

// A Move that cannot bring every file in (one name is taken in the folder) and a run ended at
// the question that follows: the files moved in are still candidates at the end.
TEST_F(FilesAccountedPty, FilesMovedInAreLeftInTheFolderAfterAPartialMove) {
  makeImage();
  fs::path file = folders.source.write("taken.txt", "the folder's own");
  for (const char* name : {"::TAKEN.TXT", "::ONE.TXT", "::TWO.TXT"}) {
    ASSERT_EQ(runFatTool({"mcopy", "-i", image.string(), file.string(), name}).status, 0);
  }
  TmuxSession session(options());
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  checkDiskOfAUntil(session, "Files exist on the destination.");
  session.sendText("m");
  ASSERT_TRUE(session.waitForText("Error: Some files could not be moved")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Files exist on the destination.")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();

  EXPECT_EQ(endLinesOf(escapeAndExpectCleanEnd(session)),
            (std::vector<std::string>{"A: ~/floppy.img  1 file, 16 bytes",
                                      "Catalogue: ~/diskcram/catalogue.csv",
                                      "Left in the folder: 2 files for 1 more disk"}));
}

// The table takes the first 9999 files; the end says how many it did not read. A disk check
// that copies nothing is enough for the end to account for the folder.
TEST_F(FilesAccountedPty, TheEndCountsTheFilesPastTheTable) {
  makeImage();
  for (int number = 0; number < 10001; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", number);
    folders.source.write(name, "x");
  }
  folders.source.write("EMPTY.TXT", "");
  TmuxSession session(options());
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");
  checkDiskOfAUntil(session, "View files before copying? (Yes or No)");
  EXPECT_TRUE(session.waitForText("Total files: 223 of 9999")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  EXPECT_EQ(endLinesOf(escapeAndExpectCleanEnd(session)),
            (std::vector<std::string>{"Not read: 2 files past the first 9999 of the folder",
                                      "Left in the folder: 9999 files for 45 more disks"}));
}

// An image's path is the user's, whatever bytes it holds: its line shows a control character
// as '?', and is never cut, so that its counts stay.
TEST_F(FilesAccountedPty, AnImageLineShowsItsPathSafely) {
  const std::string name = "floppy\x01" + std::string(70, 'n') + ".img";
  image = folders.data.path() / name;
  makeImage();
  folders.source.write("ONE.TXT", "one");
  TmuxSession session(options());
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");
  checkDiskOfAUntil(session, "View files before copying? (Yes or No)");
  session.sendText("n");
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  std::vector<std::string> lines = endLinesOf(escapeAndExpectCleanEnd(session));
  const std::string expected = "A: ~/floppy?" + std::string(70, 'n') + ".img  1 file, 3 bytes";
  // The terminal wraps the line at 80 columns: its two rows make it whole again.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0] + lines[1], expected);
}

}  // namespace
