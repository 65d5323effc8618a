// Folders through the real program in a pseudo-terminal: diskcram /s puts a folder tree onto a
// floppy image under its paths, and a Move with /s brings it back into an empty folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// Bytes of `size` that tell the file apart.
std::string contentOf(size_t number, size_t size) {
  std::string text = "file " + std::to_string(number) + "; ";
  std::string data;
  while (data.size() < size) data += text;
  data.resize(size);
  return data;
}

// About 300 files in three levels, as a collection holds them: 8.3 and long names, one folder
// of 80 long-named files whose directory takes 16 clusters, one file five folders deep.
std::map<std::string, std::string> collectionTree() {
  struct Group {
    std::string folder;
    size_t count;
    size_t smallest, largest;
    bool longNames;
  };
  const Group groups[] = {
      {"", 20, 1000, 20000, false},
      {"docs/", 40, 2000, 30000, true},
      {"docs/big folder/", 80, 500, 8000, true},
      {"src/lib/", 60, 1000, 40000, false},
      {"src/include/", 40, 300, 6000, false},
      {"pics/2019/", 30, 20000, 90000, true},
      {"pics/2020/", 28, 15000, 80000, false},
  };
  std::map<std::string, std::string> tree;
  size_t number = 0;
  for (const Group& group : groups) {
    for (size_t i = 0; i < group.count; ++i) {
      ++number;
      std::string name = group.longNames
                             ? "Item number " + std::to_string(number) + " of the set.txt"
                             : "F" + std::to_string(1000 + number) + ".DAT";
      size_t size = group.smallest + i * (group.largest - group.smallest) / group.count;
      tree[group.folder + name] = contentOf(number, size);
    }
  }
  tree["a/b/c/d/e/deep.txt"] = "five folders deep";
  return tree;
}

fs::path seriesImage(const fs::path& disks, int number) {
  return disks / ((number < 10 ? "disk0" : "disk") + std::to_string(number) + ".img");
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

  unsigned long freeShown = 0;
  {
    TmuxSession session(programOptions(folders, "/s", {{"DISKCRAM_A", image.string()}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");  // tag every file
    ASSERT_TRUE(checkDiskOfA(session)) << session.lastScreen();
    // The summary's free bytes are what the disk keeps free once its files and folders are on it.
    std::smatch summary;
    std::string screen = session.lastScreen();
    ASSERT_TRUE(std::regex_search(screen, summary, std::regex("Free bytes on floppy: *([0-9]+)")))
        << screen;
    freeShown = std::stoul(summary[1]);
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    EXPECT_EQ(session.lastScreen().find("Error"), std::string::npos) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
  }
  EXPECT_TRUE(fsckClean(image));
  ToolRun checked = runFatTool({"fsck.fat", "-n", image.string()});
  std::smatch clusters;
  ASSERT_TRUE(std::regex_search(checked.output, clusters, std::regex("([0-9]+)/([0-9]+) clusters")))
      << checked.output;
  EXPECT_EQ(freeShown, (std::stoul(clusters[2]) - std::stoul(clusters[1])) * 512);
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
    ASSERT_NO_FATAL_FAILURE(checkDiskOfAUntil(session, "Files exist on the destination."));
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

// The collection onto a series of 1.44 MB images inside the tree: every file exactly once on
// the disks under its path, at most a disk above the lower bound of its clusters, every image
// clean; a Move with /s of each disk in turn into one empty folder gives the tree back; without
// /s the same tree gives the top folder's files and names the folders left alone.
TEST(TreePty, ACollectionGoesOntoASeriesAndComesBackDiskByDisk) {
  REQUIRE_FAT_TOOLS();
  ProgramFolders folders;
  const std::map<std::string, std::string> tree = collectionTree();
  uint64_t clusters = 0;
  for (const auto& [path, data] : tree) {
    folders.source.write(path, data);
    clusters += (data.size() + 511) / 512;
  }
  const int bound = static_cast<int>((clusters + 2846) / 2847);
  fs::path disks = folders.source.path() / "disks";
  fs::create_directories(disks);
  int filled = 0;
  {
    TmuxSession session(programOptions(folders, "/s", {{"DISKCRAM_A", "disks/disk%02d.img"}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");  // tag every file
    while (checkDiskOfA(session)) {
      if (filled == 0) {  // disk 1 forecasts the disks the tree needs at the least
        const std::string title =
            "Disk-Cram - A: disks/disk01.img (disk 1 of " + std::to_string(bound) + ")";
        EXPECT_TRUE(session.waitForFormat("#{pane_title}", title))
            << session.format("#{pane_title}");
      }
      session.sendText("n");
      ASSERT_TRUE(session.waitForText("Use ← → to highlight", std::chrono::seconds(60)))
          << session.lastScreen();
      EXPECT_EQ(session.lastScreen().find("Error"), std::string::npos) << session.lastScreen();
      ASSERT_LE(++filled, 20) << "the series does not end";
    }
    session.sendKeys({"Escape"});
    escapeAndExpectCleanEnd(session);
  }
  std::cout << tree.size() << " files: " << filled << " disks, lower bound " << bound << "\n";
  EXPECT_LE(filled, bound + 1);
  std::map<std::string, std::string> onDisks;
  for (int number = 1; number <= filled; ++number) {
    fs::path image = seriesImage(disks, number);
    SCOPED_TRACE(image.filename().string());
    EXPECT_TRUE(fsckClean(image));
    TempDir out;
    ToolRun copied =
        runFatTool({"mcopy", "-s", "-n", "-i", image.string(), "::*", out.path().string()});
    ASSERT_EQ(copied.status, 0) << copied.output;
    for (const auto& [path, data] : treeOf(out.path())) {
      EXPECT_TRUE(onDisks.emplace(path, data).second) << path << " on two disks";
    }
  }
  EXPECT_EQ(onDisks, tree);

  ProgramFolders back;
  for (int number = 1; number <= filled; ++number) {
    fs::path image = seriesImage(disks, number);
    TmuxSession session(programOptions(back, "/s", {{"DISKCRAM_A", image.string()}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    ASSERT_NO_FATAL_FAILURE(checkDiskOfAUntil(session, "Files exist on the destination."));
    session.sendText("m");
    ASSERT_TRUE(session.waitForText("View files before copying?", std::chrono::seconds(60)))
        << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
    EXPECT_EQ(mdirBare(image), "") << image;
  }
  EXPECT_EQ(treeOf(back.source.path()), tree);

  // Without /s: the top folder's files only, and the end names the folders.
  ProgramFolders flat;
  for (const auto& [path, data] : tree) flat.source.write(path, data);
  fs::path image = flat.data.path() / "flat.img";
  ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image.string(), "1440"}).status, 0);
  TmuxSession session(programOptions(flat, "", {{"DISKCRAM_A", image.string()}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");
  ASSERT_TRUE(checkDiskOfA(session)) << session.lastScreen();
  EXPECT_TRUE(session.waitForText("Total files: 20  of 20")) << session.lastScreen();
  session.sendText("n");
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  std::string console = escapeAndExpectCleanEnd(session);
  EXPECT_NE(console.find("Folders left alone: 4 (279 files) (diskcram /s takes them)"),
            std::string::npos)
      << console;
  TempDir out;
  ASSERT_EQ(
      runFatTool({"mcopy", "-s", "-n", "-i", image.string(), "::*", out.path().string()}).status,
      0);
  EXPECT_EQ(treeOf(out.path()).size(), 20u) << "the top folder's files alone";
}

// A Move with /s into a folder where a link stands under the name of a floppy folder: nothing is
// written through the link, that folder's files stay on the floppy, the others come in. A file
// whose folder path is longer than DOS takes is named at the end.
TEST(TreePty, AMoveWritesNothingThroughALinkAndTheEndNamesPathsTooDeep) {
  REQUIRE_FAT_TOOLS();
  ProgramFolders folders;
  fs::path image = folders.data.path() / "floppy.img";
  ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image.string(), "1440"}).status, 0);
  for (const char* folder : {"::docs", "::keep"}) {
    ASSERT_EQ(runFatTool({"mmd", "-i", image.string(), folder}).status, 0);
  }
  fs::path one = folders.source.write("one.txt", "one");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image.string(), one.string(), "::docs/one.txt"}).status, 0);
  ASSERT_EQ(runFatTool({"mcopy", "-i", image.string(), one.string(), "::keep/two.txt"}).status, 0);
  fs::remove(one);
  TempDir outside;
  fs::create_symlink(outside.path(), folders.source.path() / "docs");
  // Eight folders of eight characters: DOS paths of 71 characters, past the 63 DOS takes.
  folders.source.write(
      "AFOLDER1/BFOLDER2/CFOLDER3/DFOLDER4/EFOLDER5/FFOLDER6/GFOLDER7/HFOLDER8/"
      "deep.txt",
      "deep");

  TmuxSession session(programOptions(folders, "/s", {{"DISKCRAM_A", image.string()}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  ASSERT_NO_FATAL_FAILURE(checkDiskOfAUntil(session, "Files exist on the destination."));
  session.sendText("m");
  ASSERT_TRUE(session.waitForText("Error: Some files could not be moved")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Files exist on the destination.")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  std::string console = escapeAndExpectCleanEnd(session);

  EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing through the link";
  EXPECT_TRUE(fs::is_symlink(folders.source.path() / "docs"));
  EXPECT_EQ(treeOf(folders.source.path() / "keep"),
            (std::map<std::string, std::string>{{"two.txt", "one"}}));
  EXPECT_EQ(mdirBare(image), "::/docs/\n") << "docs and its file stay; keep, emptied, went";
  EXPECT_EQ(mtype(image, "::docs/one.txt"), "one");
  EXPECT_TRUE(fsckClean(image));
  EXPECT_NE(console.find("Path too deep for DOS: 1 file"), std::string::npos) << console;
}

// A disk that holds a folder is left, and the next run's files of that folder go into it, not
// into a second folder: under its long name, and with aliases only (DISKCRAM_LFN=0), where the
// folder answers to its alias alone.
TEST(TreePty, ALeftDiskTakesTheNextRunsFilesIntoItsFolder) {
  REQUIRE_FAT_TOOLS();
  for (bool longNames : {true, false}) {
    SCOPED_TRACE(longNames ? "long names" : "aliases only");
    ProgramFolders folders;
    fs::path image = folders.data.path() / "floppy.img";
    ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image.string(), "1440"}).status, 0);
    auto copyRun = [&](bool leave) {
      TmuxSession session(programOptions(
          folders, "/s",
          {{"DISKCRAM_A", image.string()}, {"DISKCRAM_LFN", longNames ? "1" : "0"}}));
      ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
      session.sendText("i");
      if (leave) {
        ASSERT_NO_FATAL_FAILURE(checkDiskOfAUntil(session, "Files exist on the destination."));
        session.sendText("l");
        ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
      } else {
        ASSERT_TRUE(checkDiskOfA(session)) << session.lastScreen();
      }
      session.sendText("n");
      ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
      EXPECT_EQ(session.lastScreen().find("Error"), std::string::npos) << session.lastScreen();
      escapeAndExpectCleanEnd(session);
    };
    folders.source.write("gnome things/first.txt", "first");
    copyRun(false);
    folders.source.write("gnome things/second.txt", "second");
    copyRun(true);
    ToolRun listed = runFatTool({"mdir", "-/", "-b", "-i", image.string(), "::"});
    EXPECT_EQ(listed.output,
              longNames
                  ? "::/gnome things/\n::/gnome things/first.txt\n::/gnome things/second.txt\n"
                  : "::/GNOMET~1/\n::/GNOMET~1/FIRST.TXT\n::/GNOMET~1/SECOND.TXT\n");
    EXPECT_TRUE(fsckClean(image));
  }
}
