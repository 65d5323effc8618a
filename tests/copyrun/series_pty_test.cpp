// Filling a numbered series of floppy images end to end: the real program in a pseudo-terminal,
// F10 and ENTER once per disk, every image judged afterwards by mtools and fsck.fat; the lines
// the program prints after the terminal is given back; the window title naming the image while
// the program runs and given back on every way it ends; patterns and formats that are wrong.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_tools.h"
#include "support/program_session.h"

namespace {

namespace fs = std::filesystem;

const std::string shellTitle = "title of the shell";
constexpr char banner[] = "Disk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// The contents of source file `number`: its own bytes, so that every copy can be told apart.
std::string contents(int number, size_t size) {
  std::string text = "file " + std::to_string(number) + " ";
  std::string data;
  while (data.size() < size) data += text;
  data.resize(size);
  return data;
}

std::string sourceName(int number) {
  return "F" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".DAT";
}

class SeriesPty : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_FAT_TOOLS(); }

  // The program with A: on the series disks/disk%02d.img below the source folder, started after
  // the shell set its title.
  TmuxOptions options(std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.insert(environment.begin(), {"DISKCRAM_A", "disks/disk%02d.img"});  // first:
                                                                  // a later value overrides it
    TmuxOptions options = programOptions(folders, "", environment);
    options.command = "printf '\\033]2;" + shellTitle + "\\007'; " + options.command;
    return options;
  }

  fs::path disks() const { return folders.source.path() / "disks"; }
  fs::path disk(int number) const {
    return disks() / ("disk0" + std::to_string(number) + ".img");
  }

  std::vector<std::string> imagesThere() const { return folderListing(disks()); }

  // F10 and ENTER: the run's disk check, up to the summary's question.
  void startRun(TmuxSession& session) {
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)"))
        << session.lastScreen();
  }

  // One disk of the series: F10, ENTER, n, then the options screen again.
  void fillOnce(TmuxSession& session) {
    startRun(session);
    session.sendText("n");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  }

  ProgramFolders folders;
};

TEST_F(SeriesPty, ThreeRunsFillThreeImagesAndTheEndNamesThem) {
  fs::create_directories(disks());
  const size_t size = 50000;  // 98 clusters of 512 bytes: 29 to a 1.44 MB disk of 2847
  for (int number = 1; number <= 70; ++number) {
    folders.source.write(sourceName(number), contents(number, size));
  }
  TmuxSession session(options());
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");  // tag every file
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fillOnce(session);
    EXPECT_EQ(session.format("#{pane_title}"), "Disk-Cram - A: disks/disk0" +
                                                   std::to_string(run) + ".img (disk " +
                                                   std::to_string(run) + " of 3)");
  }
  EXPECT_EQ(imagesThere(), (std::vector<std::string>{"disk01.img", "disk02.img", "disk03.img"}));

  std::map<std::string, int> copies;  // file name: how many disks hold it
  const size_t held[] = {29, 29, 12};
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(disk(number).filename().string());
    std::vector<std::string> names = lines(mdirBare(disk(number)));
    EXPECT_EQ(names.size(), held[number - 1]);
    for (const std::string& listed : names) {
      std::string name = listed.substr(3);  // "::/F01.DAT"
      ++copies[name];
      int source = std::stoi(name.substr(1, 2));
      EXPECT_EQ(mtype(disk(number), "::" + name), contents(source, size)) << name;
    }
    EXPECT_TRUE(fsckClean(disk(number)));
  }
  EXPECT_EQ(copies.size(), 70u);
  for (const auto& [name, count] : copies) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.source.path()), fs::directory_iterator()),
            1)
      << "every source deleted once copied; the folder of images left alone";

  std::string console = escapeAndExpectCleanEnd(session);
  std::vector<std::string> rows = lines(console);
  auto line = std::find(rows.begin(), rows.end(), banner);
  ASSERT_NE(line, rows.end()) << console;
  std::vector<std::string> after(line + 1, rows.end());
  while (!after.empty() && after.back().empty()) after.pop_back();
  EXPECT_EQ(after, (std::vector<std::string>{
                       "Free software: fills a floppy or floppy image to the last cluster.",
                       "A: disks/disk01.img  29 files, 1450000 bytes",
                       "A: disks/disk02.img  29 files, 1450000 bytes",
                       "A: disks/disk03.img  12 files, 600000 bytes",
                       "Catalogue: ~/diskcram/catalogue.csv",
                       "Left in the folder: nothing to copy"}))
      << console;
  EXPECT_TRUE(session.waitForFormat("#{pane_title}", shellTitle));
}

// The end names what the filter would still choose and the blank disks it needs.
TEST_F(SeriesPty, TheEndTellsWhatIsLeftInTheFolder) {
  const size_t size = 50000;  // 29 to a disk
  struct Case {
    int files;
    const char* left;
  };
  for (const Case& c : {Case{30, "Left in the folder: 1 file for 1 more disk"},
                        Case{70, "Left in the folder: 41 files for 2 more disks"}}) {
    SCOPED_TRACE(c.files);
    fs::remove_all(disks());
    fs::create_directories(disks());
    for (auto& entry : fs::directory_iterator(folders.source.path())) {
      if (entry.is_regular_file()) fs::remove(entry.path());
    }
    for (int number = 1; number <= c.files; ++number) {
      folders.source.write(sourceName(number), contents(number, size));
    }
    TmuxSession session(options());
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");
    fillOnce(session);
    std::string console = escapeAndExpectCleanEnd(session);
    EXPECT_NE(console.find("\nA: disks/disk01.img  29 files, 1450000 bytes\n"
                           "Catalogue: ~/diskcram/catalogue.csv\n" +
                           std::string(c.left) + "\n"),
              std::string::npos)
        << console;
  }
}

// A blank disk of the series is measured at the check and made at its first write: a run that
// writes nothing leaves no image behind.
TEST_F(SeriesPty, AnAbortedRunLeavesNoImageAndTheNextRunMakesOneOfTheFormatAskedFor) {
  fs::create_directories(disks());
  folders.source.write("A.TXT", "first");
  folders.source.write("B.TXT", "second");
  TmuxSession session(options({{"DISKCRAM_FORMAT", "720"}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendText("i");
  for (int attempt = 0; attempt < 2; ++attempt) {
    startRun(session);
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    EXPECT_EQ(imagesThere(), std::vector<std::string>{}) << attempt;
  }
  fillOnce(session);
  EXPECT_EQ(imagesThere(), std::vector<std::string>{"disk01.img"});
  EXPECT_EQ(fs::file_size(disk(1)), 737280u);
  EXPECT_EQ(mdirBare(disk(1)), "::/B.TXT\n::/A.TXT\n") << "the larger first";
  EXPECT_TRUE(fsckClean(disk(1)));

  std::string console = escapeAndExpectCleanEnd(session);
  EXPECT_NE(console.find("\nA: disks/disk01.img  2 files, 11 bytes\n"), std::string::npos)
      << console;
  EXPECT_EQ(console.find("disk02"), std::string::npos) << console;
}

TEST_F(SeriesPty, PatternsThatNameNoImageGiveDriveNotReadyAtTheCheck) {
  fs::create_directories(disks());
  folders.source.write("A.TXT", "a");
  for (const char* pattern :
       {"disks/disk%02d%d.img", "disks/disk%2d.img", "disks/missing/disk%02d.img"}) {
    SCOPED_TRACE(pattern);
    TmuxSession session(options({{"DISKCRAM_A", pattern}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Error: Drive not ready or invalid drive."))
        << session.lastScreen();
    EXPECT_EQ(session.format("#{pane_title}"), "Disk-Cram");
    EXPECT_TRUE(fs::is_empty(disks())) << "nothing named after the pattern";
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    std::string console = escapeAndExpectCleanEnd(session);
    EXPECT_EQ(console.find("A: "), std::string::npos) << "no image written: " << console;
  }
}

TEST_F(SeriesPty, AFormatThatIsNoFloppySizeEndsTheStartWithAMessage) {
  for (const auto& [variable, value] : std::vector<std::pair<std::string, std::string>>{
           {"DISKCRAM_FORMAT", "1000"}, {"DISKCRAM_A_FORMAT", "1.44M"}}) {
    SCOPED_TRACE(variable);
    TmuxSession session(options({{variable, value}}));
    ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(session.format("#{pane_title}"), shellTitle) << "never taken over";
    std::vector<std::string> console = lines(session.screenAtExit());
    while (!console.empty() && console.back().empty()) console.pop_back();
    EXPECT_EQ(console, (std::vector<std::string>{
                           "console before start",
                           "Disk-Cram: " + variable + "=" + value + " is not the size of a floppy.",
                           "The sizes in KB: 160, 180, 320, 360, 720, 1200, 1440 and 2880."}))
        << session.lastScreen();
  }
}

// The process whose parent is `parent`, from /proc; -1 when there is none.
int childOf(int parent) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // "pid (command) state ppid ..."
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    int ppid = 0;
    if (fields >> state >> ppid && ppid == parent) return std::stoi(name);
  }
  return -1;
}

// A signal that ends the program prints the lines of its end too, as they stood after the last
// copy run.
TEST_F(SeriesPty, SigtermAndSighupPrintTheImagesWritten) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(disks());
    fs::create_directories(disks());
    folders.source.write("A.TXT", "first");
    folders.source.write("B.TXT", "second");
    TmuxSession session(options());
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");
    fillOnce(session);  // back at the options screen
    ASSERT_EQ(kill(session.panePid(), signal), 0);
    ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
    EXPECT_EQ(session.exitSignal(), signal);
    std::string console = session.screenAtExit();
    EXPECT_NE(console.find("\nA: disks/disk01.img  2 files, 11 bytes\n"), std::string::npos)
        << console;
  }
}

// The title is the program's only while it has the terminal: a stop, the end and a signal that
// ends it give the shell's back; where the terminal keeps no title stack it is never touched.
TEST_F(SeriesPty, TheTitleNamesTheImageAndComesBackOnEveryWayOut) {
  fs::create_directories(disks());
  folders.source.write("A.TXT", "a");
  {
    TmuxOptions shell = options({{"PS1", "shell$ "}});
    shell.command = "printf '\\033]2;" + shellTitle + "\\007'; exec bash --norc --noprofile -i";
    TmuxSession session(shell);
    ASSERT_TRUE(session.waitForText("shell$")) << session.lastScreen();
    session.sendText(shellQuote(programPath()) + "\r");
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    EXPECT_TRUE(session.waitForFormat("#{pane_title}", "Disk-Cram"));
    session.sendText("i");
    startRun(session);
    EXPECT_TRUE(
        session.waitForFormat("#{pane_title}", "Disk-Cram - A: disks/disk01.img (disk 1 of 1)"));

    int program = childOf(session.panePid());
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGTSTP), 0);
    ASSERT_TRUE(session.waitForText("Stopped")) << session.lastScreen();
    EXPECT_TRUE(session.waitForFormat("#{pane_title}", shellTitle)) << "given back at the stop";
    session.sendText("fg\r");
    ASSERT_TRUE(session.waitForText("View files before copying?")) << session.lastScreen();
    EXPECT_TRUE(
        session.waitForFormat("#{pane_title}", "Disk-Cram - A: disks/disk01.img (disk 1 of 1)"))
        << "taken again with the terminal";
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "0"));
    EXPECT_TRUE(session.waitForFormat("#{pane_title}", shellTitle)) << "given back at the end";
  }
  {
    TmuxSession session(options());
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");
    startRun(session);
    EXPECT_TRUE(
        session.waitForFormat("#{pane_title}", "Disk-Cram - A: disks/disk01.img (disk 1 of 1)"));
    ASSERT_EQ(kill(session.panePid(), SIGTERM), 0);
    ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
    EXPECT_EQ(session.exitSignal(), SIGTERM);
    EXPECT_EQ(session.format("#{pane_title}"), shellTitle) << "given back at SIGTERM";
  }
  {
    TmuxSession session(options({{"DISKCRAM_TITLE", "0"}}));
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    session.sendText("i");
    startRun(session);
    EXPECT_EQ(session.format("#{pane_title}"), shellTitle);
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    escapeAndExpectCleanEnd(session);
    EXPECT_EQ(session.format("#{pane_title}"), shellTitle);
  }
}

}  // namespace
