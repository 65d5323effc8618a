// Two instances of the real program on one series of images, each in a pseudo-terminal of its
// own and started in a folder of its own, pressing F10 and then ENTER at the same moment, disk
// after disk, until neither has a file left: each takes disks of its own, neither is told of an
// error, every file of both folders lands on exactly one disk with its bytes, every image is
// clean in fsck.fat, and nothing is left beside the images once both have ended.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* optionsScreen = "Use ← → to highlight";
constexpr const char* nothingLeft = "Error: There are no tagged files.";

// One instance: its folders, its files and its terminal.
struct Instance {
  Instance(const std::string& stem, int files, const fs::path& series) {
    for (int number = 1; number <= files; ++number) {
      std::string name = stem + std::to_string(100 + number) + ".DAT";
      std::string text = stem + " file " + std::to_string(number) + " ";
      std::string data;
      while (data.size() < 50000) data += text;  // 98 clusters: 29 files to a disk
      data.resize(50000);
      folders.source.write(name, data);
      originals[name] = data;
    }
    session = std::make_unique<TmuxSession>(
        programOptions(folders, "", {{"DISKCRAM_A", series.string()}}));
  }

  ProgramFolders folders;
  std::map<std::string, std::string> originals;
  std::unique_ptr<TmuxSession> session;
  bool done = false;
};

// Waits on each instance still filling until one of `texts` is on its screen or an error that is
// not among them; true when every one came to one of the texts.
bool waitForEach(std::vector<Instance*>& instances, const std::vector<std::string>& texts) {
  bool all = true;
  for (Instance* instance : instances) {
    bool reached = instance->session->waitForScreen(
        [&](const std::string& screen) {
          for (const std::string& text : texts) {
            if (screen.find(text) != std::string::npos) return true;
          }
          return screen.find("Error") != std::string::npos;
        },
        std::chrono::seconds(60));
    const std::string& screen = instance->session->lastScreen();
    bool expected = false;
    for (const std::string& text : texts) {
      expected = expected || screen.find(text) != std::string::npos;
    }
    if (!reached || !expected) {
      ADD_FAILURE() << "neither \"" << texts.front() << "\" nor the end came\n" << screen;
      all = false;
    }
  }
  return all;
}

TEST(SeriesSharedPty, TwoProgramsFillOneSeriesSideBySide) {
  REQUIRE_FAT_TOOLS();
  TempDir shared;
  fs::path disks = shared.path() / "disks";
  fs::create_directories(disks);
  const fs::path series = disks / "disk%02d.img";  // absolute, as both name it
  Instance first("ONE", 40, series);
  Instance second("TWO", 45, series);
  std::vector<Instance*> both = {&first, &second};
  ASSERT_TRUE(waitForEach(both, {optionsScreen}));
  for (Instance* instance : both) instance->session->sendText("i");  // tag every file

  for (int round = 1;; ++round) {
    ASSERT_LE(round, 6) << "the series does not end";
    std::vector<Instance*> filling;
    for (Instance* instance : both) {
      if (!instance->done) filling.push_back(instance);
    }
    if (filling.empty()) break;
    for (Instance* instance : filling) instance->session->sendKeys({"F10"});
    ASSERT_TRUE(waitForEach(filling, {"Insert disk in drive A: and press ENTER."}));
    for (Instance* instance : filling) instance->session->sendKeys({"Enter"});  // at once
    ASSERT_TRUE(waitForEach(filling, {"View files before copying?", nothingLeft}));
    std::vector<Instance*> copying;
    for (Instance* instance : filling) {
      if (instance->session->lastScreen().find(nothingLeft) != std::string::npos) {
        instance->done = true;
        instance->session->sendKeys({"Escape"});
      } else {
        instance->session->sendText("n");
        copying.push_back(instance);
      }
    }
    ASSERT_TRUE(waitForEach(copying, {optionsScreen}));
  }
  for (Instance* instance : both) escapeAndExpectCleanEnd(*instance->session);

  // Every file of both folders on exactly one disk, with its bytes; every disk clean.
  std::map<std::string, std::string> expected = first.originals;
  expected.insert(second.originals.begin(), second.originals.end());
  std::map<std::string, int> copies;
  std::vector<std::string> images = folderListing(disks);
  ASSERT_GE(images.size(), 4u) << "85 files of 29 to a disk";
  for (size_t number = 1; number <= images.size(); ++number) {
    std::string name =
        std::string(number < 10 ? "disk0" : "disk") + std::to_string(number) + ".img";
    ASSERT_EQ(images[number - 1], name) << "the disks in a row, nothing beside them";
    fs::path image = disks / name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(fsckClean(image));
    TempDir out;
    ToolRun copied = runFatTool({"mcopy", "-n", "-i", image.string(), "::*", out.path().string()});
    ASSERT_EQ(copied.status, 0) << copied.output;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
      std::string file = entry.path().filename().string();
      ++copies[file];
      ASSERT_TRUE(expected.count(file)) << file;
      EXPECT_EQ(out.read(file), expected[file]) << file;
    }
  }
  EXPECT_EQ(copies.size(), expected.size());
  for (const auto& [file, count] : copies) EXPECT_EQ(count, 1) << file;
}

}  // namespace
