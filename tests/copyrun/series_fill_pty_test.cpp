// A whole folder onto a series of 1.44 MB images, the real program in a pseudo-terminal with its
// default options, F10 and ENTER until nothing is left: a folder shaped like a user's (many
// small files with long names beside fewer large ones) goes onto no more than one disk above the
// lower bound of its clusters and root entries, and the same folder with 8.3 names onto exactly
// that bound. Every file lands on one disk with its bytes; every image is clean in fsck.fat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <iostream>
#include <string>
#include <vector>

#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t diskClusters = 2847;  // of 512 bytes, on a blank 1.44 MB floppy
constexpr uint32_t diskEntries = 224;

struct SourceFile {
  std::string name;
  std::string data;
};

// `count` sizes from `low` to `high`, spread evenly on a log scale.
std::vector<size_t> logSpread(size_t count, double low, double high) {
  std::vector<size_t> sizes;
  for (size_t i = 0; i < count; ++i) {
    double share = count == 1 ? 0 : static_cast<double>(i) / static_cast<double>(count - 1);
    sizes.push_back(static_cast<size_t>(std::lround(low * std::pow(high / low, share))));
  }
  return sizes;
}

// A long name of `length` characters, unique by its number: words, spaces, mixed case, an
// extension.
std::string longName(size_t number, size_t length) {
  std::string name = std::to_string(number) + " Report";
  while (name.size() + 4 < length) name += " of the Collection";
  name.resize(length - 4);
  if (name.back() == ' ' || name.back() == '.') name.back() = 'x';
  return name + ".txt";
}

// The folder: 320 files of 300 B to 60 KB with names of 20 to 45 characters, 180 of 1 to 16 KB
// with 8 to 25 characters, 100 of 4 to 300 KB with 20 to 40 characters; or the same sizes under
// 8.3 names.
std::vector<SourceFile> folderShape(bool shortNames) {
  struct Group {
    size_t count;
    double low, high;
    size_t shortest, longest;
  };
  const Group groups[] = {{320, 300, 60000, 20, 45}, {180, 1000, 16000, 8, 25},
                          {100, 4000, 300000, 20, 40}};
  std::vector<SourceFile> files;
  for (const Group& group : groups) {
    std::vector<size_t> sizes = logSpread(group.count, group.low, group.high);
    for (size_t i = 0; i < group.count; ++i) {
      size_t number = files.size() + 1;
      size_t length = group.shortest + i * (group.longest - group.shortest) / (group.count - 1);
      std::string name = shortNames ? "F" + std::to_string(1000 + number) + ".DAT"
                                    : longName(number, std::max<size_t>(length, 12));
      std::string text = "file " + std::to_string(number) + ": ";
      std::string data;
      while (data.size() < sizes[i]) data += text;
      data.resize(sizes[i]);
      files.push_back({name, data});
    }
  }
  return files;
}

bool isShortName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return c == ' ' || std::islower(static_cast<unsigned char>(c)); });
}

// The root entries a file's copy takes: its short entry and, for a long name, a part for each
// 13 characters.
uint32_t entriesOf(const SourceFile& file) {
  if (isShortName(file.name)) return 1;
  return 1 + static_cast<uint32_t>((file.name.size() + 12) / 13);
}

uint32_t lowerBound(const std::vector<SourceFile>& files) {
  uint64_t clusters = 0, entries = 0;
  for (const SourceFile& file : files) {
    clusters += (file.data.size() + 511) / 512;
    entries += entriesOf(file);
  }
  return static_cast<uint32_t>(std::max((clusters + diskClusters - 1) / diskClusters,
                                        (entries + diskEntries - 1) / diskEntries));
}

class SeriesFillPty : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { REQUIRE_FAT_TOOLS(); }

  ProgramFolders folders;
};

TEST_P(SeriesFillPty, AWholeFolderTakesNoMoreThanOneDiskAboveTheLowerBound) {
  const bool shortNames = GetParam();
  std::vector<SourceFile> files = folderShape(shortNames);
  for (const SourceFile& file : files) folders.source.write(file.name, file.data);
  fs::path disks = folders.source.path() / "disks";
  fs::create_directories(disks);
  const uint32_t bound = lowerBound(files);

  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", "disks/disk%02d.img"}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");  // tag every file
  int disksFilled = 0;
  while (checkDiskOfA(session)) {
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight", std::chrono::seconds(60)))
        << session.lastScreen();
    ++disksFilled;
    ASSERT_LE(disksFilled, 30) << "the series does not end";
  }
  session.sendKeys({"Escape"});
  escapeAndExpectCleanEnd(session);

  // Every file on exactly one disk, with its bytes.
  std::map<std::string, std::string> expected;
  for (const SourceFile& file : files) expected[file.name] = file.data;
  std::map<std::string, int> copies;
  for (int number = 1; number <= disksFilled; ++number) {
    fs::path image = disks / ((number < 10 ? "disk0" : "disk") + std::to_string(number) + ".img");
    SCOPED_TRACE(image.filename().string());
    EXPECT_TRUE(fsckClean(image));
    TempDir out;
    ToolRun copied = runFatTool({"mcopy", "-n", "-i", image.string(), "::*", out.path().string()});
    ASSERT_EQ(copied.status, 0) << copied.output;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
      std::string name = entry.path().filename().string();
      ++copies[name];
      ASSERT_TRUE(expected.count(name)) << name;
      EXPECT_EQ(out.read(name), expected[name]) << name;
    }
  }
  EXPECT_EQ(copies.size(), files.size());
  for (const auto& [name, count] : copies) EXPECT_EQ(count, 1) << name;
  EXPECT_TRUE(std::none_of(files.begin(), files.end(), [&](const SourceFile& file) {
    return fs::exists(folders.source.path() / file.name);
  })) << "every source deleted once its copy was verified";

  std::cout << (shortNames ? "8.3 names" : "long names") << ": " << disksFilled
            << " disks, lower bound " << bound << "\n";
  if (shortNames) {
    EXPECT_EQ(disksFilled, static_cast<int>(bound));
  } else {
    EXPECT_LE(disksFilled, static_cast<int>(bound) + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, SeriesFillPty, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& names) {
                           return names.param ? "ShortNames" : "LongNames";
                         });

}  // namespace
