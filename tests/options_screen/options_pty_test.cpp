// The options screen of the real program in a pseudo-terminal: tagging files with Space, the
// filter-mode switch and the file-mask editor, as the user's terminal shows them.

#include <gtest/gtest.h>

#include <string>

#include "support/program_session.h"

namespace {

// The SGR colour sequence at the start of a text on a screen captured with colours.
std::string colourBefore(const std::string& screen, const std::string& text) {
  // Returns an empty string both when the text is missing and when no sequence precedes it, so a
  // caller that compares two results must first know that both texts are on the screen.
  size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  // Searching backwards from the text finds the sequence nearest to it. The piece returned runs
  // right up to the text, so any characters printed between the two are part of the comparison.
  size_t escape = screen.rfind("\x1b[", at);
  return escape == std::string::npos ? "" : screen.substr(escape, at - escape);
}

TEST(OptionsPty, TagTwoFilesSwitchToMasksAndEditTheMask) {
  ProgramFolders folders;
  folders.source.writeSized("ONE.TXT", 100);
  folders.source.writeSized("TWO.TXT", 200);
  folders.source.writeSized("THREE.DOC", 300);
  TmuxSession session(programOptions(folders));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();

  // Tags is the starting filter mode, so three TABs go from window 1 through 2 and 3 to the tag
  // list, window 6.
  session.sendKeys({"Tab", "Tab", "Tab"});
  ASSERT_TRUE(session.waitForText("Use ↑ ↓ Home End to move cursor, Space to toggle tag, I to invert all"))
      << session.lastScreen();
  EXPECT_EQ(session.row(13), " ║ │     ► ONE     .TXT  100      ◄   │                                       ║");
  // Taken while the cursor is on ONE and nothing is tagged. The same name is compared again later
  // with the cursor on it, which shows that the cursor alone does not recolour an entry.
  std::string untagged = colourBefore(session.screenWithColours(), "TWO");
  // The list runs ONE, THREE, TWO, not in the order the files were written, and Space also moves
  // the cursor down.
  session.sendKeys({"Space", "Space"});  // tags ONE and THREE, the cursor ends on TWO
  // The cursor reaches TWO only after both Spaces have been handled, so the colours captured next
  // are the final ones.
  ASSERT_TRUE(session.waitForText("     ► TWO     .TXT  200      ◄")) << session.lastScreen();
  std::string colours = session.screenWithColours();
  EXPECT_NE(colourBefore(colours, "ONE"), untagged) << colours;
  EXPECT_EQ(colourBefore(colours, "ONE"), colourBefore(colours, "THREE"));
  EXPECT_EQ(colourBefore(colours, "TWO"), untagged);

  // Back to window 3 along the Tags cycle (7, 8, 9, 10, 1, 2, 3), then Masks.
  for (int i = 0; i < 7; ++i) session.sendKeys({"Tab"});
  ASSERT_TRUE(session.waitForText("Use ← → to select Masks or Tags.")) << session.lastScreen();
  // Masks stands to the left of Tags, so Right from Tags wraps round to it.
  session.sendKeys({"Right"});
  ASSERT_TRUE(session.waitForText("File mask: *.*")) << session.lastScreen();
  EXPECT_EQ(session.row(14), " ║   Attribute masks:                     Priority: Small Large Standard      ║");
  // The mask windows must erase the tag list, not just draw over part of it.
  EXPECT_EQ(session.screen().find("THREE"), std::string::npos);

  // In Masks mode the window after 3 is the mask, window 4, and Enter opens its editor.
  session.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(session.waitForText("Hit ENTER when fininshed.  No input leaves file mask unchanged."))
      << session.lastScreen();
  session.sendText("t_w o");  // the underscore and the space are not accepted
  ASSERT_TRUE(session.waitForText("File mask: TWO")) << session.lastScreen();
  // The label starts in column 5 and takes 11 characters, so TWO fills columns 16 to 18 and the
  // visible cursor waits in column 19.
  EXPECT_EQ(session.format("#{cursor_x},#{cursor_y} #{cursor_flag}"), "19,12 1");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("Hit ENTER to change the filemask.")) << session.lastScreen();
  // A mask typed without an extension gets ".*" when it is accepted. The search covers only the
  // left window, because the row also holds the right-hand one.
  EXPECT_NE(session.row(12).find("│ File mask: TWO.*                 │"), std::string::npos) << session.row(12);
  EXPECT_EQ(session.format("#{cursor_flag}"), "0");

  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(OptionsPty, HelpCoversTheMessageAreaUntilEscape) {
  ProgramFolders folders;
  TmuxSession session(programOptions(folders));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  std::string before = session.screen();
  session.sendKeys({"F1"});
  ASSERT_TRUE(session.waitForText("The destination drive must be a floppy drive.")) << session.lastScreen();
  ASSERT_TRUE(session.waitForText("Hit ESCAPE to return"));
  // None of these keys may act while the help is open. If one closed it, the Escape that follows
  // would reach the options screen and end the program.
  session.sendKeys({"Enter", "F10", "C-c"});
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  EXPECT_EQ(session.screen(), before);
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForExit()) << session.lastScreen();
}

// The host name of the entry under the tag cursor, and of the file the preview shows, on row 22
// below the frame; blank where the name is the DOS name itself.
TEST(OptionsPty, HostNamesOfTheCursorsEntryAndOfThePreviewedFileStandBelowTheFrame) {
  ProgramFolders folders;
  // This name has two dots and a long stem, so it is listed under the alias CHANGE~1.GZ and row 22
  // has something to show. PLAIN.TXT is already a DOS name.
  folders.source.write("changelog.Debian.gz", "a change log");
  folders.source.write("PLAIN.TXT", "plain");
  std::string image = (folders.data.path() / "floppy.img").string();
  TmuxSession session(programOptions(folders, "", {{"DISKCRAM_A", image}}));
  ASSERT_TRUE(session.waitForText("Use ← → to highlight")) << session.lastScreen();
  session.sendKeys({"Tab", "Tab", "Tab"});
  ASSERT_TRUE(session.waitForText("     ► CHANGE~1.GZ")) << session.lastScreen();
  ASSERT_TRUE(session.waitForText(" changelog.Debian.gz")) << session.lastScreen();
  EXPECT_EQ(session.row(22), " changelog.Debian.gz");
  session.sendKeys({"Down"});
  ASSERT_TRUE(session.waitForText("     ► PLAIN   .TXT")) << session.lastScreen();
  EXPECT_EQ(session.row(22), "");

  // Nothing is tagged yet, so inverting tags both files, and F10 starts the run with two.
  session.sendKeys({"i", "F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER.")) << session.lastScreen();
  EXPECT_EQ(session.row(22), "") << "the run's rows leave it blank";
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("View files before copying? (Yes or No)")) << session.lastScreen();
  session.sendKeys({"y"});
  // The preview takes the files in the opposite order to the tag list, so the blank row comes
  // first here and the host name after Down.
  ASSERT_TRUE(session.waitForText("File 1    of 2    - PLAIN.TXT")) << session.lastScreen();
  EXPECT_EQ(session.row(22), "");
  session.sendKeys({"Down"});
  ASSERT_TRUE(session.waitForText("File 2    of 2    - CHANGE~1.GZ")) << session.lastScreen();
  EXPECT_EQ(session.row(22), " changelog.Debian.gz");
  // Escape leaves the preview for the options screen with the tag list still active, as its status
  // line shows.
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitForText("Use ↑ ↓ Home End to move cursor")) << session.lastScreen();
  escapeAndExpectCleanEnd(session);
}

}  // namespace
