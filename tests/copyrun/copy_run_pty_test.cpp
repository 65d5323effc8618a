// Filling floppies end to end: the real program in a pseudo-terminal on a folder of real files
// and images made by mkfs.fat, judged afterwards by mtools and fsck.fat.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_session.h"
#include "support/fat_tools.h"

namespace {

// The configuration file the options screen would save: copies read-only and without the
// archive bit, sources deleted, the label asked for.
std::string configuration() {
  return std::string("Disk-Cram Configuration File\x1A\0", 30) +
         std::string("\x00\x01\x01*.*\0\0\x02\x02\x01\x00\x02\x02\x01\x01\x01\x0E\x0A\x0F\x0F", 21);
}

class CopyRunPty : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    image = (folders.data.path() / "floppy.img").string();
    std::filesystem::create_directories(std::filesystem::path(folders.configFile()).parent_path());
    std::ofstream(folders.configFile(), std::ios::binary) << configuration();
  }

  void makeImage() {
    ToolRun made = runFatTool({"mkfs.fat", "-C", image, "1440"});
    ASSERT_EQ(made.status, 0) << made.output;
  }

  std::string label() { return runFatTool({"mlabel", "-s", "-i", image, "::"}).output; }

  // One run from F10 to the options screen again; `label` typed at the label prompt.
  void fillOnce(TmuxSession& session, const std::string& label) {
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER.")) << session.lastScreen();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)")) << session.lastScreen();
    session.sendKeys({"y"});
    ASSERT_TRUE(session.waitForText("Use ↑ ↓ to scroll up/down file list, ENTER to begin copying."))
        << session.lastScreen();
    session.sendKeys({"Down", "Up", "Enter"});
    ASSERT_TRUE(session.waitForText("Enter the destination volume label")) << session.lastScreen();
    session.sendText(label);
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  }

  ProgramFolders folders;
  std::string image;
};

TEST_F(CopyRunPty, FillsTwoFloppiesThenMovesTheFilesOfAFullOneBack) {
  makeImage();
  // Clusters of 512 bytes: 1954, 977, 893, 586 and 1. A.DAT and C.TXT fill the 2847 free
  // clusters exactly; the rest make the next best set.
  folders.source.write("A.DAT", std::string(1000000, 'a'));
  folders.source.write("B.DAT", std::string(500000, 'b'));
  folders.source.write("C.TXT", std::string(457000, 'c'));
  folders.source.write("D.DAT", std::string(300000, 'd'));
  folders.source.write("e", "tiny");
  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", image}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");  // tag every file

  fillOnce(session, "FIRST");
  EXPECT_EQ(mdirBare(image), "::/A.DAT\n::/C.TXT\n");
  EXPECT_EQ(mtype(image, "::C.TXT"), std::string(457000, 'c'));
  EXPECT_EQ(mattribLetters(image, "::A.DAT"), "R");
  EXPECT_EQ(label(), " Volume label is FIRST      \n");
  EXPECT_FALSE(std::filesystem::exists(folders.source.path() / "A.DAT"));
  EXPECT_FALSE(std::filesystem::exists(folders.source.path() / "C.TXT"));
  EXPECT_TRUE(fsckClean(image));

  // The next disk: the full image moved away, a fresh one in its place.
  std::string first = (folders.data.path() / "first.img").string();
  std::filesystem::rename(image, first);
  makeImage();
  fillOnce(session, "");  // ENTER alone writes the label shown, FIRST, again
  EXPECT_EQ(mdirBare(image), "::/B.DAT\n::/D.DAT\n::/e\n");  // "e" keeps its case on the floppy
  EXPECT_EQ(label(), " Volume label is FIRST      \n");
  EXPECT_TRUE(std::filesystem::is_empty(folders.source.path()));
  EXPECT_TRUE(fsckClean(image));

  // A run onto the full disk asks Leave or Move; Move brings its files back into the folder.
  session.sendKeys({"F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A:")) << session.lastScreen();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("Files exist on the destination.  Should they be Left or Moved?"))
      << session.lastScreen();
  session.sendText("m");
  ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  EXPECT_EQ(mdirBare(image), "");
  for (const char* name : {"B.DAT", "D.DAT", "e"}) {
    EXPECT_TRUE(std::filesystem::exists(folders.source.path() / name)) << name;
  }
  std::ifstream moved(folders.source.path() / "e", std::ios::binary);
  std::string tiny((std::istreambuf_iterator<char>(moved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(tiny, "tiny");
  EXPECT_TRUE(fsckClean(image));
  EXPECT_TRUE(fsckClean(first));

  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 0);
}

// A fresh 1.44 MB floppy and 300 small files of 8.3 names: 223 are copied, and the root's last
// entry stays never used, so that readers which list a root up to its end mark (DOSBox 0.74)
// stop there; mtools and fsck.fat see the same 223 files.
TEST_F(CopyRunPty, TheRootKeepsItsEndMark) {
  std::filesystem::remove(folders.configFile());  // the defaults: no label prompt
  makeImage();
  for (int i = 0; i < 300; ++i) folders.source.write("S" + std::to_string(1000 + i) + ".DAT", "s");
  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", image}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendKeys({"i", "F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER.")) << session.lastScreen();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("Total files: 223 of 300")) << session.lastScreen();
  session.sendKeys({"n"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  escapeAndExpectCleanEnd(session);

  std::string listing = mdirBare(image);
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 223);
  std::ifstream disk(image, std::ios::binary);
  disk.seekg(19 * 512 + 223 * 32);  // the last of the 224 root entries
  EXPECT_EQ(disk.get(), 0x00);
  EXPECT_TRUE(fsckClean(image));
  if (std::optional<std::string> dosbox = dosboxListing(image)) {  // where DOSBox is installed
    EXPECT_NE(dosbox->find("223 File(s)"), std::string::npos) << *dosbox;
    EXPECT_NE(dosbox->find("0 Dir(s)"), std::string::npos) << *dosbox;
  }
}

}  // namespace
