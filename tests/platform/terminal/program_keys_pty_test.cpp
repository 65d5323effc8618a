// The real program's keys in a pseudo-terminal: the keys of the options screen where the terminal
// description lacks them, the keypad's Enter, and keys typed while the too-small notice hides
// the screen.

#include <gtest/gtest.h>

#include <string>

#include "support/program_session.h"

namespace {

const char* const destinationHelp = "Use ← → to highlight the destination floppy drive.";

// Row r of a screen as tmux shows it.
std::string screenRow(const std::string& screen, int r) {
  size_t start = 0;
  for (int i = 0; i < r && start != std::string::npos; ++i) {
    start = screen.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

// Of the options screen's keys vt100 names the cursor keys and F1-F4 only, dumb none; tmux
// sends its sequences whatever TERM says (ESC [ 21 ~ for F10, ESC [ A for Up where the cursor
// keys are in normal mode), and each key does what it does on every other terminal.
TEST(ProgramKeysPty, OptionsScreenKeysWorkWhereTheTerminalDescriptionLacksThem) {
  for (const char* term : {"vt100", "dumb"}) {
    SCOPED_TRACE(term);
    ProgramFolders folders;
    folders.source.writeSized("ONE.TXT", 100);
    folders.source.writeSized("TWO.TXT", 200);
    folders.source.writeSized("THREE.TXT", 300);
    std::string image = (folders.data.path() / "blank.img").string();
    TmuxOptions options = programOptions(folders, "", {{"DISKCRAM_A", image}});
    options.term = term;
    TmuxSession session(options);
    ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();

    session.sendKeys({"F1"});
    ASSERT_TRUE(session.waitForText("The destination drive must be a floppy drive."))
        << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText(destinationHelp)) << session.lastScreen();

    // The tag list: the cursor (►) on the first of the three rows, moved by the arrows, Home,
    // End, PgUp and PgDn.
    session.sendKeys({"Tab", "Tab", "Tab"});
    ASSERT_TRUE(session.waitForText("Use ↑ ↓ Home End to move cursor")) << session.lastScreen();
    struct Move {
      const char* key;
      int row;  // where the cursor is after it
    };
    for (const Move& move : {Move{"Down", 14}, Move{"Down", 15}, Move{"Up", 14}, Move{"Home", 13},
                             Move{"End", 15}, Move{"PageUp", 13}, Move{"PageDown", 15}}) {
      SCOPED_TRACE(move.key);
      session.sendKeys({move.key});
      ASSERT_TRUE(session.waitForScreen([&](const std::string& screen) {
        for (int r = 13; r <= 15; ++r) {
          if ((screenRow(screen, r).find("►") != std::string::npos) != (r == move.row)) {
            return false;
          }
        }
        return true;
      })) << session.lastScreen();
    }

    session.sendText("i");  // tag every file
    session.sendKeys({"F10"});
    ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
        << session.lastScreen();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Use ↑ ↓ Home End to move cursor")) << session.lastScreen();
    // Neither entry has an alternate screen: the end is checked by its status.
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
    EXPECT_EQ(session.exitStatus(), 0);
  }
}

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
