// The real program's keys in a pseudo-terminal: the keypad's Enter where the terminal description
// lacks it, and keys typed while the too-small notice hides the screen.

#include <gtest/gtest.h>

#include <string>

#include "support/program_session.h"

namespace {

const char* const destinationHelp = "Use ← → to highlight the destination floppy drive.";

// tmux-256color names no keypad key; the keypad in application mode sends Escape O M for Enter.
TEST(ProgramKeysPty, KeypadEnterAnswersAPrompt) {
  ProgramFolders folders;
  folders.source.writeSized("REPORT.TXT", 1234);
  std::string image = (folders.data.path() / "blank.img").string();
  TmuxOptions options = programOptions(folders, "", {{"DISKCRAM_A", image}});
  options.term = "tmux-256color";
  TmuxSession session(options);
  ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();
  session.sendText("i");  // tag every file
  session.sendKeys({"F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER.")) << session.lastScreen();
  session.sendText("\x1bOM");
  ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)")) << session.lastScreen();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();
  escapeAndExpectCleanEnd(session);
}

// What is typed blind while the notice covers the screen is dropped, not carried out once the
// screen is back.
TEST(ProgramKeysPty, KeysTypedUnderTheSmallTerminalNoticeAreDropped) {
  ProgramFolders folders;
  folders.source.writeSized("REPORT.TXT", 1234);
  TmuxSession session(programOptions(folders));
  ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();
  std::string before = session.screenWithColours();

  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("Disk-Cram needs 80x25 or more; this terminal is 60x20."))
      << session.lastScreen();
  session.sendKeys({"Tab"});
  session.sendKeys({"F10"});
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();
  EXPECT_EQ(session.screenWithColours(), before);

  // The program reads keys again: the first Tab moves to the second window.
  session.sendKeys({"Tab"});
  ASSERT_TRUE(session.waitForText("Use ← → to select Yes or No.")) << session.lastScreen();
  escapeAndExpectCleanEnd(session);
}

}  // namespace
