// Small series at the fewest disks, through the real program in a pseudo-terminal: folders of
// 11 to 14 files with names long enough that the root directory binds as much as the clusters,
// each onto a series of 360 KB or 720 KB images with F10 and ENTER until nothing is left. The
// series takes the fewest disks any sharing of the files allows, the title of disk 1 forecasts
// exactly that many, and every file lands on one disk with its bytes, every image clean in
// fsck.fat.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

struct SmallSeries {
  const char* what;
  const char* format;  // DISKCRAM_FORMAT
  int disks;           // the fewest that take every file
  std::vector<std::pair<int, int>> files;  // clusters of 1 KB, name length (0: an 8.3 name)
};

std::string twoDigits(int number) {
  return std::string(number < 10 ? "0" : "") + std::to_string(number);
}

// File `number`: NN, then a's up to `length` with ".dat"; FNN.DAT for length 0.
std::string nameOf(int number, int length) {
  if (length == 0) return "F" + twoDigits(number) + ".DAT";
  return twoDigits(number) + std::string(static_cast<size_t>(length - 6), 'a') + ".dat";
}

std::string imageName(int number) { return "disk" + twoDigits(number) + ".img"; }

void PrintTo(const SmallSeries& series, std::ostream* out) { *out << series.what; }

class SeriesSmallPty : public ::testing::TestWithParam<SmallSeries> {
 protected:
  void SetUp() override { REQUIRE_FAT_TOOLS(); }

  ProgramFolders folders;
};

TEST_P(SeriesSmallPty, TakesTheFewestDisksAndDiskOneForecastsThem) {
  const SmallSeries& series = GetParam();
  std::map<std::string, std::string> expected;  // name: contents
  for (size_t n = 0; n < series.files.size(); ++n) {
    const int number = static_cast<int>(n + 1);
    const auto [clusters, length] = series.files[n];
    std::string name = nameOf(number, length);
    expected[name] = std::string(static_cast<size_t>(clusters) * 1024, static_cast<char>(number));
    folders.source.write(name, expected[name]);
  }
  fs::path disks = folders.source.path() / "disks";
  fs::create_directories(disks);

  TmuxSession session(programOptions(
      folders, "", {{"DISKCRAM_A", "disks/disk%02d.img"}, {"DISKCRAM_FORMAT", series.format}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");  // tag every file
  int disksFilled = 0;
  while (checkDiskOfA(session)) {
    if (disksFilled == 0) {
      const std::string title =
          "Disk-Cram - A: disks/disk01.img (disk 1 of " + std::to_string(series.disks) + ")";
      EXPECT_TRUE(session.waitForFormat("#{pane_title}", title))
          << session.format("#{pane_title}");
    }
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    ++disksFilled;
    ASSERT_LE(disksFilled, 14) << "the series does not end";
  }
  session.sendKeys({"Escape"});
  escapeAndExpectCleanEnd(session);
  EXPECT_EQ(disksFilled, series.disks);

  std::map<std::string, int> copies;  // name: how many disks hold it
  for (int number = 1; number <= disksFilled; ++number) {
    fs::path image = disks / imageName(number);
    SCOPED_TRACE(image.filename().string());
    EXPECT_TRUE(fsckClean(image));
    TempDir out;
    ToolRun copied = runFatTool({"mcopy", "-n", "-i", image.string(), "::*", out.path().string()});
    ASSERT_EQ(copied.status, 0) << copied.output;
    for (const std::string& name : folderListing(out.path())) {
      ++copies[name];
      ASSERT_TRUE(expected.count(name)) << name;
      EXPECT_EQ(out.read(name), expected[name]) << name;
    }
  }
  EXPECT_EQ(copies.size(), expected.size());
  for (const auto& [name, count] : copies) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(folderListing(folders.source.path()), std::vector<std::string>{"disks"})
      << "every source deleted once its copy was verified";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SeriesSmallPty,
    ::testing::Values(
        SmallSeries{"Fourteen720", "720", 3,
                    {{22, 221}, {203, 0}, {195, 0}, {295, 0}, {272, 252}, {28, 210}, {296, 0},
                     {13, 200}, {309, 183}, {15, 202}, {185, 169}, {8, 170}, {249, 153},
                     {15, 176}}},
        SmallSeries{"Eleven360", "360", 3,
                    {{135, 0}, {130, 0}, {26, 183}, {93, 203}, {18, 166}, {93, 191}, {133, 0},
                     {130, 0}, {143, 184}, {9, 248}, {122, 231}}},
        SmallSeries{"Thirteen720", "720", 4,
                    {{203, 247}, {198, 181}, {306, 0}, {323, 253}, {373, 194}, {14, 174},
                     {203, 181}, {214, 0}, {30, 200}, {297, 238}, {318, 226}, {303, 0},
                     {12, 0}}}),
    [](const ::testing::TestParamInfo<SmallSeries>& table) { return table.param.what; });

}  // namespace
