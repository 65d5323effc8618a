// The real program in a pseudo-terminal: start, the options screen with the folder's files, TAB,
// a colour key, F2, Escape; the exit statuses of the command line; the console given back, also
// on a terminal without an alternate screen.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_session.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramPty, OptionsScreenTabColourSaveAndEscape) {
  ProgramFolders folders;
  folders.source.writeSized("REPORT.TXT", 1234);
  folders.source.writeSized("data.bin", 99);
  folders.source.writeSized("A long name.html", 5);
  TmuxSession session(programOptions(folders));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight the destination floppy drive.")) << session.lastScreen();
  EXPECT_TRUE(session.alternateScreen());
  EXPECT_EQ(session.row(2), " ║                DISK-CRAM v1.0 The Maximal-Fill File Copier                 ║");
  EXPECT_EQ(session.row(5), " ║ ┌──────────────────────────────────┐                                       ║");
  EXPECT_EQ(session.row(13), " ║         ALONGN~1.HTM  5                                                    ║");
  EXPECT_EQ(session.row(14), " ║         DATA    .BIN  99               Priority: Small Large Standard      ║");
  EXPECT_EQ(session.row(15), " ║         REPORT  .TXT  1234                                                 ║");
  EXPECT_EQ(session.row(23), " ESCAPE: Exit  F2: Save options  F4: Background color  F5-F8: Foreground colors");

  session.sendKeys({"Tab"});
  ASSERT_TRUE(session.waitForText("Use ← → to select Yes or No.")) << session.lastScreen();
  EXPECT_EQ(session.row(7), " ║ ┌──────────────────────────────────┐   Read-only: Clear Set Unchanged      ║");

  std::string before = session.screenWithColours();
  session.sendKeys({"F4"});  // background blue -> green, the whole screen drawn again
  ASSERT_TRUE(session.waitForScreen([&](const std::string&) { return session.screenWithColours() != before; }))
      << session.lastScreen();
  session.sendKeys({"F2"});
  ASSERT_TRUE(session.waitForScreen([&](const std::string&) {
    return std::filesystem::exists(folders.configFile()) && fileBytes(folders.configFile()).size() == 51;
  }));
  std::string saved = fileBytes(folders.configFile());
  const std::string expected =
      std::string("Disk-Cram Configuration File\x1A\0", 30) +
      std::string("\x00\x01\x01*.*\0\0\x02\x02\x02\x02\x02\x02\x01\x00\x02\x0E\x0A\x0F\x0F", 21);
  EXPECT_EQ(saved, expected);

  std::string console = escapeAndExpectCleanEnd(session);
  EXPECT_NE(console.find("Disk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991"), std::string::npos) << console;
  EXPECT_EQ(console.find("DISK-CRAM v1.0"), std::string::npos) << console;
}

TEST(ProgramPty, CommandLineArguments) {
  struct Case {
    const char* arguments;
    int status;
  };
  for (const Case& c : {Case{"/x", 2}, Case{"-v", 2}, Case{"'/?'", 2}}) {
    ProgramFolders folders;
    TmuxSession session(programOptions(folders, c.arguments));
    ASSERT_TRUE(session.waitForExit()) << c.arguments << "\n" << session.lastScreen();
    EXPECT_EQ(session.exitStatus(), c.status) << c.arguments;
    std::string console = session.screenAtExit();
    EXPECT_NE(console.find("Syntax:\n\nDISKCRAM [/v] [/s]\n\n/v: Disable file previewing\n"
                           "/s: Include subdirectories"),
              std::string::npos)
        << c.arguments << "\n" << console;
    EXPECT_FALSE(session.alternateScreen());
  }
  ProgramFolders folders;
  TmuxSession session(programOptions(folders, "/V extra"));
  ASSERT_TRUE(session.waitForText("DISK-CRAM v1.0")) << session.lastScreen();
  session.sendKeys({"C-q"});
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(ProgramPty, RejectedConfigurationIsDeletedAfterAKey) {
  ProgramFolders folders;
  std::filesystem::create_directories(std::filesystem::path(folders.configFile()).parent_path());
  std::ofstream(folders.configFile(), std::ios::binary) << "Disk-Cram Configuration File";
  TmuxSession session(programOptions(folders));
  ASSERT_TRUE(session.waitForText("Error in configuration file; you will have to make a new one."))
      << session.lastScreen();
  EXPECT_FALSE(std::filesystem::exists(folders.configFile()));
  session.sendKeys({"F1"});  // a two-byte key, read whole
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  EXPECT_EQ(session.screen().find("The destination drive must be a floppy drive."), std::string::npos);
  session.sendKeys({"M-x"});
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 0) << session.exitSignal().value_or(0) << session.screenAtExit();
  EXPECT_EQ(session.screenAtExit().find("Error in configuration"), std::string::npos);
}

// The process ids of a process's children.
std::vector<int> childrenOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> children;
  for (int child; in >> child;) children.push_back(child);
  return children;
}

// Without an alternate screen (TERM=linux, the Linux console) the options screen covers the
// shell's: at the end, by Escape or by a signal, the screen is cleared in the terminal's own
// colours and the banner printed from the top, the cursor below it where the shell goes on.
TEST(ProgramPty, WithoutAnAlternateScreenTheBannerStandsAtTheTopAfterTheEnd) {
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "Escape");
    ProgramFolders folders;
    folders.source.writeSized("REPORT.TXT", 1234);
    TmuxOptions options = programOptions(folders, "", {{"DISKCRAM_VGA", "0"}});
    options.term = "linux";
    options.command = "printf 'console before start\\n'; " + shellQuote(programPath()) +
                      "; echo 'the shell goes on'";
    TmuxSession session(options);
    ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
    EXPECT_FALSE(session.alternateScreen());
    if (bySignal) {
      std::vector<int> children = childrenOf(session.panePid());
      ASSERT_EQ(children.size(), 1u);
      ASSERT_EQ(kill(children[0], SIGTERM), 0);
    } else {
      session.sendKeys({"Escape"});
    }
    ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
    std::string screen = session.screenAtExit();
    std::vector<std::string> rows = lines(screen);
    ASSERT_GE(rows.size(), 5u) << screen;
    EXPECT_EQ(rows[0], "") << screen;
    EXPECT_EQ(rows[1], "Disk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991") << screen;
    EXPECT_EQ(rows[2], "Free software: fills a floppy or floppy image to the last cluster.") << screen;
    // The shell's next line right below (after its own word on a signal, where it has one).
    size_t next = bySignal && rows[3] != "the shell goes on" ? 4 : 3;
    EXPECT_EQ(rows[next], "the shell goes on") << screen;
    EXPECT_EQ(screen.find("║"), std::string::npos) << screen;
    // Nothing drawn in colours of the program's: no colour sequence before the shell's line.
    std::string colours = session.screenWithColours();
    EXPECT_EQ(colours.substr(0, colours.find("the shell goes on")).find('\x1b'), std::string::npos)
        << colours;
  }
}

}  // namespace
