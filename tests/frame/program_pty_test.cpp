// The real program in a pseudo-terminal: start, the options screen with the folder's files, TAB,
// a colour key, F2, Escape; the exit statuses of the command line; the console given back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_session.h"

namespace {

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
    EXPECT_NE(console.find("Syntax:\n\nDISKCRAM [/v]\n\n/v: Disable file previewing"), std::string::npos)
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

}  // namespace
