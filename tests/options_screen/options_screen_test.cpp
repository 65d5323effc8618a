// The options screen: its fixed layout, the windows' values, the focus frames and marks, the
// status lines, the tag list and the colour keys, read back cell by cell.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "settings/options.h"
#include "options_screen/command_loop.h"
#include "options_screen/main_screen.h"
#include "options_screen/tag_list.h"
#include "options_screen/windows.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "support/program.h"
#include "support/screen_text.h"

namespace {

// The screen expected after a reset with no files: 25 rows of 80 cells, window 1 framed, and the
// default choices in place. The strings are UTF-8, so a row with box characters or arrows has more
// bytes than cells.
const char* const startScreen[25] = {
    "                                                                                ",
    " ╔════════════════════════════════════════════════════════════════════════════╗ ",
    " ║                DISK-CRAM v1.0 The Maximal-Fill File Copier                 ║ ",
    " ║            Linux text edition Free software for floppy fillers.            ║ ",
    " ╠════════════════════════════════════════════════════════════════════════════╣ ",
    " ║ ┌──────────────────────────────────┐                                       ║ ",
    " ║ │ Destination drive:  A: B: C: D:  │   Source attribute settings:          ║ ",
    " ║ └──────────────────────────────────┘   Read-only: Clear Set Unchanged      ║ ",
    " ║   Delete files from source? Yes No       Archive: Clear Set Unchanged      ║ ",
    " ║                                                                            ║ ",
    " ║   File filtering: Masks Tags           Destination attribute settings:     ║ ",
    " ║                                        Read-only: Clear Set As Source      ║ ",
    " ║   Tags:                                  Archive: Clear Set As Source      ║ ",
    " ║         There are no files                                                 ║ ",
    " ║         in this directory              Priority: Small Large Standard      ║ ",
    " ║                                                                            ║ ",
    " ║                                        Prompt for volume label? Yes No     ║ ",
    " ║                                                                            ║ ",
    " ╠════════════════════════════════════════════════════════════════════════════╣ ",
    " ║   TAB: Change active window    F1: Help    F10: Begin copying              ║ ",
    " ║   Use ← → to highlight the destination floppy drive.                       ║ ",
    " ╚════════════════════════════════════════════════════════════════════════════╝ ",
    "                                                                                ",
    " ESCAPE: Exit  F2: Save options  F4: Background color  F5-F8: Foreground colors ",
    "                                                                                ",
};

// Attribute of a cell written in a colour role under the default blue background.
uint8_t onBlue(uint8_t fg) { return static_cast<uint8_t>(0x10 | fg); }

// Counts up before indexing, so the first file lands in entry 1 and entry 0 stays unused. Neither
// strcpy checks length, so both texts must fit their fields. The cluster count and taggedCount are
// left alone.
void addFile(const char* name, const char* extension, int32_t size, uint8_t flags = 0) {
  FileEntry& entry = fileTable[++fileCount];
  std::strcpy(entry.name, name);
  std::strcpy(entry.extension, extension);
  entry.size = size;
  entry.flags = flags;
}

// Each test starts from a freshly reset program. A test queues keys and checks on the scripted
// front end, then lets runCommandLoop play them back; tests that only draw need no script.
class OptionsScreenTest : public ::testing::Test {
 protected:
  // Only the address is kept; the fixture doesn't own the front end. A test that resets again
  // midway must store the new address here too.
  void SetUp() override { scripted = &resetProgram(); }

  // Draws from the back to the front: fixed layout, then the values of the windows (0 asks for
  // them together), then the frame and status line of the active window.
  void drawAll() {
    drawMainScreen();
    drawWindowContents(0);
    showActiveWindow();
  }

  ScriptedFrontend* scripted = nullptr;
};

TEST_F(OptionsScreenTest, StartScreenHasTheFixedLayoutValuesAndColours) {
  drawAll();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(rowText(row), startScreen[row]) << "row " << row;

  struct Cell {
    int row, column;
    uint8_t fg;
  };
  // Foregrounds only, as onBlue adds the background. Drive A at column 25 has 15 and is expected
  // as 0x1F, while drive B at column 28 has 10 and is expected as 0x1A.
  const Cell cells[] = {
      {1, 1, 15},  {2, 18, 15}, {2, 33, 10}, {3, 14, 15}, {3, 33, 10},  // title box
      {6, 5, 14},  {6, 25, 15}, {6, 26, 15}, {6, 28, 10}, {6, 35, 10},  // drive A: highlighted
      {8, 31, 15}, {8, 35, 10},                                         // Yes chosen
      {10, 21, 10}, {10, 27, 15},                                       // Tags chosen
      {7, 63, 15}, {7, 53, 10}, {11, 63, 15}, {14, 58, 15}, {14, 52, 10}, {16, 71, 15},
      {12, 5, 14}, {13, 11, 15},                                        // tag list texts
      {5, 3, 15},  {19, 5, 15}, {19, 10, 10}, {23, 1, 15}, {23, 9, 10}, // frames, legends
      {20, 5, 14}, {20, 9, 15}, {20, 16, 15}, {20, 25, 14},             // status line
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(cellAttr(cell.row, cell.column), onBlue(cell.fg)) << cell.row << "," << cell.column;
  }
  EXPECT_EQ(cellAttr(0, 0), 0x10);  // erased cells: a blank in foreground 0
  EXPECT_TRUE(cursorHidden(videoState()));
}

// One step of a focus cycle: the window TAB reaches, its frame rows and columns, the status line.
struct FocusStep {
  uint8_t window;
  // Inclusive screen positions counted from 0. Neighbouring windows share a border row: window 2
  // ends on row 9, where window 3 begins, so an old frame must be gone before the next one is
  // complete.
  int top, bottom, left, right;
  // Padded with blanks to the width compared, so that leftovers of a longer line shown before are
  // noticed.
  const char* status;
};

// Starts at window 2 because the first TAB leaves window 1, which comes round again as the last
// step. Window 6, the tag list, isn't part of this cycle.
const FocusStep masksCycle[] = {
    {2, 7, 9, 3, 38, "Use ← → to select Yes or No.                                          "},
    {3, 9, 11, 3, 38, "Use ← → to select Masks or Tags.                                      "},
    {4, 11, 13, 3, 38, "Hit ENTER to change the filemask.  Wildcards are okay.                "},
    {5, 13, 17, 3, 38, "Use ↑ ↓ to select field, ← → to select Set, Clear, or Ignore.         "},
    {7, 5, 9, 40, 76, "Use ↑ ↓ to select field, ← → to select Set, Clear, or Unchanged.      "},
    {8, 9, 13, 40, 76, "Use ↑ ↓ to select field, ← → to select Set, Clear, or As Source.      "},
    {9, 13, 15, 40, 76, "Use ← → to select Small, Large, or Standard.                          "},
    {10, 15, 17, 40, 76, "Use ← → to select Yes or No.                                          "},
    {1, 5, 7, 3, 38, "Use ← → to highlight the destination floppy drive.                    "},
};

// Window 6 takes the place of windows 4 and 5 and covers the rows of both, 11 to 17, which makes
// this cycle one step shorter.
const FocusStep tagsCycle[] = {
    {2, 7, 9, 3, 38, "Use ← → to select Yes or No.                                          "},
    {3, 9, 11, 3, 38, "Use ← → to select Masks or Tags.                                      "},
    {6, 11, 17, 3, 38, "Use ↑ ↓ Home End to move cursor, Space to toggle tag, I to invert all"},
    {7, 5, 9, 40, 76, "Use ↑ ↓ to select field, ← → to select Set, Clear, or Unchanged.      "},
    {8, 9, 13, 40, 76, "Use ↑ ↓ to select field, ← → to select Set, Clear, or As Source.      "},
    {9, 13, 15, 40, 76, "Use ← → to select Small, Large, or Standard.                          "},
    {10, 15, 17, 40, 76, "Use ← → to select Yes or No.                                          "},
    {1, 5, 7, 3, 38, "Use ← → to highlight the destination floppy drive.                    "},
};

// Counts the frame characters in the two window columns: exactly one frame must be on screen.
int frameCells() {
  int count = 0;
  // These bounds lie inside the outer box, whose sides are in columns 1 and 78 and whose dividers
  // are in rows 4 and 18.
  for (int row = 5; row <= 17; ++row) {
    for (int column = 3; column <= 76; ++column) {
      uint8_t c = cellChar(row, column);
      // The single-line corners, side and horizontal line in code page 437, as the cells hold raw
      // character codes and not UTF-8.
      if (c == 0xDA || c == 0xBF || c == 0xC0 || c == 0xD9 || c == 0xB3 || c == 0xC4) ++count;
    }
  }
  return count;
}

// A mark is seen when the cell holds it in a foreground other than the background.
bool markerSeen(int row, int column) {
  // The low four bits of an attribute are the foreground and the high four the background. A mark
  // with 0x1F is seen; the same character with 0x11 is blue on blue and counts as hidden.
  return cellChar(row, column) == 0x11 && (cellAttr(row, column) & 0x0F) != (cellAttr(row, column) >> 4);
}

// Checks the four sides where they should be, then the total number of frame characters, which
// also catches remains of another window's frame. The status line comes last.
void expectFrame(const FocusStep& step) {
  int width = step.right - step.left + 1;
  std::string top = "┌" + [&] {
    std::string line;
    for (int i = 0; i < width - 2; ++i) line += "─";
    return line;
  }() + "┐";
  // Each box character takes three bytes in UTF-8, so swapping a corner means replacing three
  // bytes at either end. The line between the corners stays as it is.
  std::string bottom = top;
  bottom.replace(0, 3, "└");
  bottom.replace(bottom.size() - 3, 3, "┘");
  EXPECT_EQ(rowText(step.top, step.left, width), top) << "window " << int(step.window);
  EXPECT_EQ(rowText(step.bottom, step.left, width), bottom) << "window " << int(step.window);
  for (int row = step.top + 1; row < step.bottom; ++row) {
    EXPECT_EQ(rowText(row, step.left, 1), "│") << "window " << int(step.window) << " row " << row;
    EXPECT_EQ(rowText(row, step.right, 1), "│") << "window " << int(step.window) << " row " << row;
  }
  // The corners are already counted in the two full rows. Window 2 spans rows 7 to 9 and columns 3
  // to 38, giving 2 * 36 + 2 = 74 cells; window 6 gives 72 + 10 = 82.
  int sides = 2 * (step.bottom - step.top - 1);
  EXPECT_EQ(frameCells(), 2 * width + sides) << "window " << int(step.window) << "\n"
                                             << screenDump();
  // Window 6's status line is one character shorter than the others.
  EXPECT_EQ(rowText(20, 5, step.window == 6 ? 69 : 70), step.status) << "window " << int(step.window);
}

// Queues one TAB and one check for every step first and runs them all in a single command loop, so
// each check sees the screen just as the loop left it after that key.
TEST_F(OptionsScreenTest, TabWalksBothFocusCyclesWithFramesMarksAndStatusLines) {
  struct Cycle {
    uint8_t filterMode;
    const FocusStep* steps;
    size_t count;
  };
  const Cycle cycles[] = {{filterMasks, masksCycle, std::size(masksCycle)},
                          {filterTags, tagsCycle, std::size(tagsCycle)}};
  for (const Cycle& cycle : cycles) {
    // The reset must come before the filter mode and the file are set, because it would wipe both.
    // It also brings the focus back to window 1 for the second cycle.
    scripted = &resetProgram();
    options.filterMode = cycle.filterMode;
    // One file is needed for the tag cursor to appear; an empty list shows no marks.
    addFile("ONE", "TXT", 100);
    drawMainScreen();
    drawWindowContents(0);
    for (size_t i = 0; i < cycle.count; ++i) {
      const FocusStep& step = cycle.steps[i];
      // The check runs later, inside runCommandLoop. Capturing step by reference works because it
      // refers to an element of a constant array that outlives the loop.
      scripted->key('\t').then([&step] {
        EXPECT_EQ(activeWindow, step.window);
        expectFrame(step);
        // A field marker is seen only in the focused two-field window, on its focused row.
        struct Marker {
          uint8_t window;
          int row, column;
        };
        for (const Marker& m : {Marker{5, 15, 34}, Marker{7, 7, 74}, Marker{8, 11, 74}}) {
          // In Tags mode the tag list occupies this area, so the marker cell of window 5 has no
          // meaning there.
          if (m.window == 5 && options.filterMode != filterMasks) continue;
          EXPECT_EQ(markerSeen(m.row, m.column), m.window == step.window)
              << int(step.window) << " marker " << int(m.window);
          // The row below belongs to the window's second field. TAB leaves the focus on the first
          // field, so no marker may show here in any window.
          EXPECT_FALSE(markerSeen(m.row + 1, m.column)) << int(step.window);
        }
        if (options.filterMode == filterMasks) return;
        bool tagCursor = step.window == 6;
        // Unlike the field markers, which may stay in their cells in an invisible colour, the tag
        // cursor marks must be replaced by blanks when the focus leaves.
        EXPECT_EQ(cellChar(13, 9), tagCursor ? 0x10 : ' ') << int(step.window);
        EXPECT_EQ(cellChar(13, 34), tagCursor ? 0x11 : ' ') << int(step.window);
      });
    }
    // Ends the loop; without a leaving key at the end of the script runCommandLoop would have no
    // reason to return.
    scripted->key(0x1B);
    runCommandLoop();
  }
}

// Window 5 is used because it has both a frame and a field marker, so a second call could disturb
// either.
TEST_F(OptionsScreenTest, ShowingTheActiveWindowAgainChangesNothing) {
  options.filterMode = filterMasks;
  activeWindow = 5;
  drawAll();
  std::string before = screenDump();
  // 25 rows of 80 cells at two bytes each, character and attribute. The text dump alone would miss
  // a change of colour.
  std::vector<uint8_t> attributes(videoState().text.begin(), videoState().text.begin() + 4000);
  showActiveWindow();
  EXPECT_EQ(screenDump(), before);
  EXPECT_TRUE(std::equal(attributes.begin(), attributes.end(), videoState().text.begin()));
}

TEST_F(OptionsScreenTest, TagListShowsEntriesTagsAndScrollMarks) {
  activeWindow = 6;
  addFile("README", "", 42);
  addFile("A", "B", 1);
  addFile("LONGNAME", "TXT", 1457664, flagTagged);
  drawAll();
  EXPECT_EQ(rowText(13, 5, 32), "    ► README  .     42       ◄  ");
  EXPECT_EQ(rowText(14, 5, 32), "      A       .B    1           ");
  EXPECT_EQ(rowText(15, 5, 32), "      LONGNAME.TXT  1457664     ");
  EXPECT_EQ(rowText(16, 5, 32), std::string(32, ' '));
  EXPECT_EQ(cellAttr(13, 11), 0x1A);  // untagged in colorItem
  EXPECT_EQ(cellAttr(15, 11), 0x1F);  // tagged in colorHighlight
  EXPECT_EQ(cellAttr(15, 25), 0x1F);
  EXPECT_EQ(cellAttr(13, 9), 0x1F);  // the tag-cursor marks in colorFrame
  EXPECT_EQ(cellAttr(13, 34), 0x1F);
  EXPECT_EQ(rowText(14, 6, 1), " ");  // no scroll mark with four files or fewer

  // Brings the list to ten files with names that match their entry numbers. Four rows are visible,
  // so the top entry can run from 1 to 7.
  for (int i = 4; i <= 10; ++i) addFile(("FILE" + std::to_string(i)).c_str(), "DAT", i * 1000);
  struct Case {
    uint16_t top;
    const char* mark;
    const char* firstRow;
  };
  // The arrow tells where more files lie: below at top 1, on both sides at 2 and 6, and above at
  // 7, where entries 7 to 10 fill the rows.
  const Case cases[] = {{1, "↓", "README  ."}, {2, "↕", "A       .B"}, {6, "↕", "FILE6   .DAT"},
                        {7, "↑", "FILE7   .DAT"}};
  for (const Case& c : cases) {
    tagListTop = c.top;
    drawWindowContents(6);
    EXPECT_EQ(rowText(14, 6, 1), c.mark) << c.top;
    EXPECT_EQ(rowText(13, 11, static_cast<int>(strlen(c.firstRow))), c.firstRow) << c.top;
    EXPECT_EQ(cellAttr(14, 6), 0x1F);
  }
  EXPECT_EQ(rowText(16, 11, 12), "FILE10  .DAT");  // the last entry in the bottom row
}

// Row 22 shows the host name of the entry under the tag cursor while the tag list is active, in
// code page 437 ('?' for what it lacks), its head cut where it is longer than the row; blank for
// an entry whose name is its DOS name, and once the list is left.
TEST_F(OptionsScreenTest, TheCursorsHostNameStandsOnRow22) {
  activeWindow = 6;
  addFile("README", "TXT", 42);
  fileTable[fileCount].hostName = "readme.txt";
  addFile("A", "B", 1);
  addFile("CAF_~1", "TXT", 1);
  const std::string tail = "caf\xC3\xA9 \xE2\x82\xAC.txt";  // "café €.txt": € is not in code page 437
  fileTable[fileCount].hostName = std::string(90, 'n') + tail;
  drawAll();
  EXPECT_EQ(rowText(22), " readme.txt" + std::string(69, ' '));
  EXPECT_EQ(cellAttr(22, 1), onBlue(options.colorText));
  EXPECT_EQ(rowText(21, 0, 1) + rowText(23, 0, 1), "  ") << "the rows around stay";

  tagListKey(scanDown, false);
  EXPECT_EQ(rowText(22), std::string(80, ' '));
  tagListKey(scanDown, false);
  EXPECT_EQ(rowText(22), " ..." + std::string(65, 'n') + "café ?.txt ");

  activeWindow = 7;  // TAB: the list is left
  showActiveWindow();
  EXPECT_EQ(rowText(22), std::string(80, ' '));
  activeWindow = 6;
  showActiveWindow();
  EXPECT_EQ(rowText(22, 69, 10), "café ?.txt");
}

TEST_F(OptionsScreenTest, EmptyTagWindowIsFramedWithoutCursorMarks) {
  activeWindow = 6;
  drawAll();
  EXPECT_EQ(rowText(11, 3, 1), "┌");
  EXPECT_EQ(rowText(13, 9, 1), " ");
  EXPECT_EQ(rowText(13, 34, 1), " ");
  EXPECT_EQ(rowText(13, 5, 32), "      There are no files        ");
}

// Colour changes are tested through the keys, with checks placed between them. Each check depends
// on the colours left by the keys before it, so their order matters.
TEST_F(OptionsScreenTest, ColourKeysStepAndRedrawEverything) {
  activeWindow = 2;
  drawMainScreen();
  drawWindowContents(0);
  // Sixteen steps must lead back to the starting background 1, which shows that the colour wraps
  // round.
  for (int i = 0; i < 16; ++i) scripted->extended(0x3E);  // F4 sixteen times
  scripted->then([] { EXPECT_EQ(options.colorBackground, 1); });
  // Takes effect before any queued key is handled, since the script runs only in runCommandLoop
  // below. Stepping down from 0 must then wrap to 15.
  options.colorFrame = 0;
  scripted->extended(0x58).then([] {  // Shift-F5 from 0
    EXPECT_EQ(options.colorFrame, 15);
  });
  scripted->extended(0x40).then([] {  // F6: text colour 14 -> 15
    EXPECT_EQ(options.colorText, 15);
    EXPECT_EQ(cellAttr(6, 5), 0x1F);    // a label drawn again in the new colour
    EXPECT_EQ(cellAttr(20, 5), 0x1F);   // the status line too
    EXPECT_EQ(rowText(7, 3, 1), "┌");   // and the focus box of window 2
    EXPECT_EQ(cellAttr(7, 3), 0x1F);
  });
  scripted->extended(0x3E).then([] {  // F4: background blue -> green, on every cell
    EXPECT_EQ(options.colorBackground, 2);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        // ASSERT leaves the lambda at the first wrong cell, which avoids up to 2000 failure
        // messages.
        ASSERT_EQ(cellAttr(row, column) >> 4, 2) << row << "," << column;
      }
    }
    EXPECT_EQ(rowText(8, 31, 6), "Yes No");
    EXPECT_EQ(cellAttr(8, 31), 0x2F);
  });
  scripted->extended(0x5A).then([] { EXPECT_EQ(options.colorItem, 9); });  // Shift-F7
  scripted->extended(0x42).then([] { EXPECT_EQ(options.colorHighlight, 0); });  // F8: 15 -> 0
  scripted->key(0x1B);
  runCommandLoop();
}

TEST_F(OptionsScreenTest, LeavingKeysEndTheLoopAndOthersDoNothing) {
  struct Leaving {
    bool extended;
    uint8_t code;
  };
  // The flag matters as much as the code: 0x11 and 0x18 leave the screen as plain keys but are
  // among the ignored ones as extended keys.
  for (Leaving key : {Leaving{false, 0x1B}, Leaving{false, 0x11}, Leaving{false, 0x18},
                      Leaving{true, 0x10}, Leaving{true, 0x2D}}) {
    scripted = &resetProgram();
    drawMainScreen();
    drawWindowContents(0);
    showActiveWindow();
    std::string before = screenDump();
    // Alt-W, Alt-O, Ctrl-C, Space and Enter in window 1 are ignored without a sound.
    scripted->extended(0x11).extended(0x18).key(0x03).key(' ').key('\r');
    if (key.extended) {
      scripted->extended(key.code);
    } else {
      scripted->key(key.code);
    }
    runCommandLoop();
    // An empty script proves that the loop went past the five ignored keys and ended only on the
    // leaving key. Had one of them ended it, the rest would still be queued.
    EXPECT_TRUE(scripted->script.empty()) << int(key.code);
    EXPECT_EQ(screenDump(), before) << int(key.code);
    EXPECT_EQ(scripted->bells, 0);
  }
}

}  // namespace
