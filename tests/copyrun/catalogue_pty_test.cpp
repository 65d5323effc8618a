// The catalogue of the disks end to end: the real program in a pseudo-terminal fills a series,
// moves a disk's files back, copies onto a disk that holds files and fills two floppies in turn
// in one drive; the catalogue is read with Python's csv module and judged against mtools and
// sha256sum. A catalogue folder that cannot be written and a catalogue that does not parse
// never fail a copy, and the line printed at the end tells what became of it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "copyrun/catalogue_file.h"
#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

constexpr char optionsScreen[] = "Use ← → to highlight";

// Bytes of their own for each file, so that no two sums are alike.
std::string distinctBytes(uint32_t seed, size_t size) {
  std::mt19937 random(seed * 2654435761u + 7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The name a Move gives a row's file on the host: its long name, else its DOS name.
std::string hostName(const DiskIndexRow& row) {
  return row.longName.empty() ? row.dosName : row.longName;
}

std::vector<std::string> consoleLines(const std::string& console) {
  std::vector<std::string> lines;
  std::istringstream stream(console);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class CataloguePty : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    REQUIRE_CSV_READER();
  }

  // XDG_DATA_HOME and HOME are the data folder: the default series and the catalogue there.
  fs::path catalogue() const { return folders.data.path() / "diskcram" / "catalogue.csv"; }
  fs::path disk(int number) const {
    return folders.data.path() / "diskcram" / ("disk0" + std::to_string(number) + ".img");
  }

  std::vector<DiskIndexRow> rows() const {
    std::optional<std::vector<DiskIndexRow>> read = catalogueRows(catalogue());
    EXPECT_TRUE(read) << "Python's csv module does not read " << catalogue();
    return read.value_or(std::vector<DiskIndexRow>{});
  }

  static std::vector<DiskIndexRow> rowsOf(const std::vector<DiskIndexRow>& rows,
                                          const fs::path& image) {
    std::vector<DiskIndexRow> found;
    std::string disk = fs::canonical(image).string();
    for (const DiskIndexRow& row : rows) {
      if (row.disk == disk) found.push_back(row);
    }
    return found;
  }

  // The rows of an image are its files as mdir lists them, in that order, with its serial
  // number and no label, and the sums `sums` gives by host name.
  static void expectRowsShowTheImage(const std::vector<DiskIndexRow>& rows, const fs::path& image,
                                     const std::map<std::string, std::string>& sums) {
    SCOPED_TRACE(image.filename().string());
    std::vector<MdirEntry> shown = mdirEntries(image);
    ASSERT_EQ(rows.size(), shown.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const DiskIndexRow& row = rows[i];
      SCOPED_TRACE(hostName(row));
      EXPECT_EQ(row.serial, mdirSerial(image));
      EXPECT_EQ(row.label, "");
      EXPECT_EQ(row.dosName, shown[i].shortName);
      EXPECT_EQ(hostName(row), shown[i].longName.empty() ? shown[i].shortName : shown[i].longName);
      EXPECT_EQ(row.bytes, shown[i].bytes);
      EXPECT_EQ(row.written.substr(0, 16), shown[i].date + " " + shown[i].time);
      auto sum = sums.find(hostName(row));
      ASSERT_NE(sum, sums.end());
      EXPECT_EQ(row.sha256, sum->second);
    }
  }

  // F10 and ENTER, then a key at each question until the options screen is back.
  static void run(TmuxSession& session,
                  const std::vector<std::pair<std::string, std::string>>& answers) {
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Enter"});
    for (const auto& [question, key] : answers) {
      ASSERT_TRUE(session.waitForText(question)) << session.lastScreen();
      session.sendKeys({key});
    }
    ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
  }

  ProgramFolders folders;
};

// 120 files with long names (commas in them, some in code page 437) over a series of 360 KB
// disks; then the files of disk 2 moved back, and a Leave copy onto the last disk.
TEST_F(CataloguePty, ASeriesIsCataloguedFileByFileAndKeptAsItsDisksChange) {
  for (uint32_t n = 1; n <= 120; ++n) {
    std::string number = std::to_string(1000 + n).substr(1);
    std::string name = n % 10 == 0 ? "Über " + number + ".txt" : "Report " + number + ", v2.txt";
    folders.source.write(name, distinctBytes(n, 6000 + n * 997 % 9000));
  }
  std::map<std::string, std::string> sums = folderSums(folders.source.path());
  ASSERT_EQ(sums.size(), 120u);

  int disks = 0;
  {
    TmuxSession session(programOptions(folders, "", {{"DISKCRAM_FORMAT", "360"}}));
    ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
    session.sendText("i");  // tag every file
    while (!fs::is_empty(folders.source.path()) && disks < 8) {
      ++disks;
      ASSERT_NO_FATAL_FAILURE(run(session, {{"View files before copying? (Yes or No)", "n"}}));
    }
    std::vector<std::string> lines = consoleLines(escapeAndExpectCleanEnd(session));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Catalogue: ~/diskcram/catalogue.csv",
                                        "Left in the folder: nothing to copy"}));
  }
  ASSERT_GE(disks, 4);
  ASSERT_TRUE(fs::is_empty(folders.source.path()));

  std::vector<DiskIndexRow> all = rows();
  std::map<std::string, int> seen;
  for (const DiskIndexRow& row : all) ++seen[hostName(row)];
  EXPECT_EQ(seen.size(), 120u);
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  size_t listed = 0;
  for (int number = 1; number <= disks; ++number) {
    std::vector<DiskIndexRow> own = rowsOf(all, disk(number));
    expectRowsShowTheImage(own, disk(number), sums);
    listed += own.size();
  }
  EXPECT_EQ(listed, all.size()) << "every row is of a disk of the series";

  // A Move empties disk 2: its rows go, the others stay as they were; the files come back with
  // the sums the catalogue holds.
  std::vector<DiskIndexRow> secondDisk = rowsOf(all, disk(2));
  ASSERT_FALSE(secondDisk.empty());
  {
    TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", disk(2).string()}}));
    ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
    ASSERT_NO_FATAL_FAILURE(run(session, {{"Should they be Left or Moved?", "m"},
                                          {"View files before copying?", "Escape"}}));
    escapeAndExpectCleanEnd(session);
  }
  EXPECT_EQ(mdirEntries(disk(2)).size(), 0u);
  std::vector<DiskIndexRow> afterMove = rows();
  EXPECT_EQ(rowsOf(afterMove, disk(2)), std::vector<DiskIndexRow>{});
  std::vector<DiskIndexRow> others = all;
  std::erase_if(others, [&](const DiskIndexRow& row) { return row.disk == secondDisk[0].disk; });
  EXPECT_EQ(afterMove, others);
  std::map<std::string, std::string> movedSums = folderSums(folders.source.path());
  ASSERT_EQ(movedSums.size(), secondDisk.size());
  for (const DiskIndexRow& row : secondDisk) EXPECT_EQ(movedSums[hostName(row)], row.sha256);

  // A Leave copy onto the last disk: the files that were on it keep their rows and sums, the new
  // ones get theirs.
  for (const auto& entry : fs::directory_iterator(folders.source.path())) fs::remove(entry);
  folders.source.write("added, one.txt", distinctBytes(500, 300));
  folders.source.write("ADDED2.TXT", distinctBytes(501, 200));
  for (const auto& [name, sum] : folderSums(folders.source.path())) sums[name] = sum;
  std::vector<DiskIndexRow> lastBefore = rowsOf(afterMove, disk(disks));
  {
    TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", disk(disks).string()}}));
    ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
    session.sendText("i");
    ASSERT_NO_FATAL_FAILURE(run(session, {{"Should they be Left or Moved?", "l"},
                                          {"View files before copying? (Yes or No)", "n"}}));
    escapeAndExpectCleanEnd(session);
  }
  std::vector<DiskIndexRow> last = rowsOf(rows(), disk(disks));
  ASSERT_EQ(last.size(), lastBefore.size() + 2);
  EXPECT_EQ(std::vector<DiskIndexRow>(last.begin(), last.begin() + lastBefore.size()), lastBefore);
  expectRowsShowTheImage(last, disk(disks), sums);
}

// A loop device holding one image after another: the floppies of a box, in turn in one drive.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& image) { insert(image); }
  ~LoopDevice() { eject(); }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& path() const { return device; }
  bool attached() const { return !device.empty(); }
  // The next floppy in the same drive.
  void swap(const fs::path& image) {
    std::string drive = device;
    eject();
    ToolRun run = runFatTool({"losetup", drive, image.string()});
    if (run.status == 0) device = drive;
  }

 private:
  void insert(const fs::path& image) {
    ToolRun run = runFatTool({"losetup", "--find", "--show", image.string()});
    if (run.status == 0 && run.output.starts_with("/dev/")) {
      device = run.output.substr(0, run.output.find('\n'));
    }
  }
  void eject() {
    if (!device.empty()) runFatTool({"losetup", "-d", device});
    device.clear();
  }

  std::string device;
};

// Two floppies of one box in turn in one drive, each with a label: each keeps its own rows,
// known by the drive's path, its serial number and its label.
TEST_F(CataloguePty, TwoFloppiesInTurnInOneDriveKeepTheirOwnRows) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  fs::path first = folders.data.path() / "box1.img";
  fs::path second = folders.data.path() / "box2.img";
  for (const auto& [image, serial, label] :
       {std::tuple{first, "11111111", "BOX 1"}, std::tuple{second, "22222222", "BOX 2"}}) {
    ToolRun made = runFatTool({"mformat", "-C", "-f", "360", "-N", serial, "-v", label, "-i",
                               image.string(), "::"});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  LoopDevice drive(first);
  if (!drive.attached()) GTEST_SKIP() << "no loop device could be attached";
  // Two files fill a 360 KB disk.
  for (int n = 1; n <= 4; ++n) {
    folders.source.write("PART" + std::to_string(n) + ".BIN", distinctBytes(n + 700, 170000 + n));
  }
  std::map<std::string, std::string> sums = folderSums(folders.source.path());
  {
    TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", drive.path()}}));
    ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
    session.sendText("i");
    ASSERT_NO_FATAL_FAILURE(run(session, {{"View files before copying? (Yes or No)", "n"}}));
    drive.swap(second);
    ASSERT_TRUE(drive.attached());
    ASSERT_NO_FATAL_FAILURE(run(session, {{"View files before copying? (Yes or No)", "n"}}));
    escapeAndExpectCleanEnd(session);
  }
  ASSERT_TRUE(fs::is_empty(folders.source.path()));
  std::vector<DiskIndexRow> all = rows();
  ASSERT_EQ(all.size(), 4u);
  std::set<std::string> names;
  for (size_t i = 0; i < all.size(); ++i) {
    const DiskIndexRow& row = all[i];
    SCOPED_TRACE(row.dosName);
    EXPECT_EQ(row.disk, drive.path());
    EXPECT_EQ(row.serial, i < 2 ? "1111-1111" : "2222-2222");
    EXPECT_EQ(row.label, i < 2 ? "BOX 1" : "BOX 2");
    EXPECT_EQ(row.sha256, sums[row.dosName]);
    names.insert(row.dosName);
  }
  EXPECT_EQ(names.size(), 4u);
  drive.swap(first);  // so that the images are let go before the folders are removed
}

// What becomes of a catalogue that cannot be written or does not parse, and of none at all: the
// copy is made either way, and the line before the last one tells.
TEST_F(CataloguePty, TheCopyIsMadeWhateverBecomesOfTheCatalogue) {
  fs::path image = folders.data.path() / "floppy.img";
  fs::path own = folders.data.path() / "own";  // DISKCRAM_CATALOGUE=own/catalogue.csv
  struct Case {
    const char* what;
    std::string variable;
    std::string before;  // the catalogue's text before the run; "" none
    bool readOnly = false;
    std::string line;    // the line before the last; "" when it is the image's
  };
  const std::string edited = "my notes, \"not\" a catalogue\n";
  const Case cases[] = {
      {"a read-only folder", (own / "catalogue.csv").string(), "", true,
       geteuid() == 0 ? "Catalogue not written: Read-only file system"
                      : "Catalogue not written: Permission denied"},
      {"edited by hand", (own / "catalogue.csv").string(), edited, false,
       "Catalogue unreadable, kept as catalogue.csv.bad; a new one begun"},
      {"none asked for", "", "", false, ""},
  };
  // Root needs a mount namespace of its own to meet a read-only folder.
  bool readOnlyFolders = geteuid() != 0 || runFatTool({"unshare", "-m", "true"}).status == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnly && !readOnlyFolders) {
      std::cout << "no read-only folder without a mount namespace: case left out\n";
      continue;
    }
    fs::remove_all(own);
    fs::remove_all(folders.data.path() / "diskcram");
    fs::remove(image);
    fs::create_directories(own);
    if (!c.before.empty()) folders.data.write("own/catalogue.csv", c.before);
    ToolRun made = runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
    ASSERT_EQ(made.status, 0) << made.output;
    folders.source.write("KEEP.TXT", "kept on the floppy");

    TmuxOptions options = programOptions(
        folders, "", {{"DISKCRAM_A", image.string()}, {"DISKCRAM_CATALOGUE", c.variable}});
    if (c.readOnly && geteuid() == 0) {
      // Root writes past permissions: the folder is mounted read-only for the program alone.
      options.command =
          "printf 'console before start\\n'; exec unshare -m sh -c " +
          shellQuote("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                     "exec \"$0\"") +
          " " + shellQuote(programPath()) + " " + shellQuote(own.string());
    } else if (c.readOnly) {
      fs::permissions(own, fs::perms::owner_read | fs::perms::owner_exec);
    }
    std::vector<std::string> lines;
    {
      TmuxSession session(options);
      ASSERT_TRUE(session.waitForText(optionsScreen)) << session.lastScreen();
      session.sendText("i");
      ASSERT_NO_FATAL_FAILURE(run(session, {{"View files before copying? (Yes or No)", "n"}}));
      lines = consoleLines(escapeAndExpectCleanEnd(session));
    }
    fs::permissions(own, fs::perms::owner_all);
    EXPECT_EQ(mtype(image, "::KEEP.TXT"), "kept on the floppy");
    EXPECT_FALSE(fs::exists(folders.source.path() / "KEEP.TXT")) << "the source deleted";
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Left in the folder: nothing to copy");
    EXPECT_EQ(lines[lines.size() - 2],
              c.line.empty() ? "A: ~/floppy.img  1 file, 18 bytes" : c.line);
    if (c.readOnly) {
      EXPECT_TRUE(fs::is_empty(own));
    }
    if (!c.before.empty()) {
      EXPECT_EQ(folders.data.read("own/catalogue.csv.bad"), c.before);
      std::vector<DiskIndexRow> kept = catalogueRows(own / "catalogue.csv").value_or(
          std::vector<DiskIndexRow>{});
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].dosName, "KEEP.TXT");
    }
    if (c.variable.empty()) {
      EXPECT_TRUE(fs::is_empty(own));
      EXPECT_FALSE(fs::exists(folders.data.path() / "diskcram")) << "nothing in the data folder";
    }
  }
}

}  // namespace
