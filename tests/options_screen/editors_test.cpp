// The editors of the options screen, driven through the command loop with scripted keys: the
// choice fields, the file-mask editor, the tag list and the help.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "settings/options.h"
#include "options_screen/file_mask_editor.h"
#include "options_screen/command_loop.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "support/program.h"
#include "support/screen_text.h"

namespace {

constexpr uint8_t left = 0x4B, right = 0x4D, up = 0x48, down = 0x50, home = 0x47, end = 0x4F,
                  pageUp = 0x49, pageDown = 0x51;

void addFiles(int count) {
  for (int i = 1; i <= count; ++i) {
    FileEntry& entry = fileTable[++fileCount];
    std::string name = "FILE" + std::to_string(i);
    std::strcpy(entry.name, name.c_str());
    std::strcpy(entry.extension, "DAT");
    entry.size = i * 100;
  }
}

// The colour of the highlighted word in a choice row: its first cell.
bool highlighted(int row, int column) { return cellAttr(row, column) == 0x1F; }

// The screen looks as it did: every character and background the same, and every foreground
// of a visible character. (A blank written in another foreground cannot be seen.)
bool looksTheSame(const std::vector<uint8_t>& before) {
  for (size_t cell = 0; cell < 2000; ++cell) {
    uint8_t character = videoState().text[cell * 2];
    uint8_t attribute = videoState().text[cell * 2 + 1];
    if (character != before[cell * 2]) return false;
    uint8_t mask = character == ' ' ? 0xF0 : 0xFF;
    if ((attribute & mask) != (before[cell * 2 + 1] & mask)) return false;
  }
  return true;
}

class EditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &resetProgram();
    videoState().touched = true;  // the screen is taken over, as while the loop runs
  }

  // Draws the screen with `window` active, runs the scripted keys, then Escape.
  void run(uint8_t window) {
    activeWindow = window;
    drawMainScreen();
    drawWindowContents(0);
    scripted->key(0x1B);
    runCommandLoop();
  }

  ScriptedFrontend* scripted = nullptr;
};

TEST_F(EditorsTest, SingleFieldWindowsStepAndWrap) {
  struct Step {
    uint8_t window;
    uint8_t scan;
    uint8_t Options::*field;
    uint8_t expected;
    int row, column;  // first cell of the word that must be highlighted
  };
  const Step steps[] = {
      {1, left, &Options::destDrive, 3, 6, 34},       // A: wraps to D:
      {1, right, &Options::destDrive, 0, 6, 25},      // D: wraps to A:
      {1, right, &Options::destDrive, 1, 6, 28},
      {1, up, &Options::destDrive, 1, 6, 28},         // Up changes nothing
      {2, left, &Options::deleteSource, 0, 8, 35},    // Left and Right both flip
      {2, left, &Options::deleteSource, 1, 8, 31},
      {2, right, &Options::deleteSource, 0, 8, 35},
      {9, left, &Options::priority, 0, 14, 52},       // Large -> Small
      {9, left, &Options::priority, 2, 14, 64},       // Small wraps to Standard
      {9, right, &Options::priority, 0, 14, 52},      // Standard wraps to Small
      {10, right, &Options::promptLabel, 1, 16, 67},
      {10, left, &Options::promptLabel, 0, 16, 71},
  };
  for (const Step& step : steps) {
    scripted->then([&step] { activeWindow = step.window; }).extended(step.scan).then([&step] {
      EXPECT_EQ(options.*(step.field), step.expected) << int(step.window) << " " << int(step.scan);
      EXPECT_TRUE(highlighted(step.row, step.column)) << int(step.window) << " " << int(step.scan);
    });
  }
  run(1);
  // Moving the drive highlight rewrites attributes only: the characters stay those of the layout.
  EXPECT_EQ(rowText(6, 25, 11), "A: B: C: D:");
  EXPECT_EQ(cellAttr(6, 25), 0x1A);
}

TEST_F(EditorsTest, TwoFieldWindowsStepTheFocusedFieldAndMoveTheMarker) {
  struct Window {
    uint8_t number;
    uint8_t Options::*upper;
    uint8_t Options::*lower;
    int row, markerColumn;
    int thirdColumn;  // where "Ignore", "Unchanged" or "As Source" starts
  };
  const Window windows[] = {
      {5, &Options::readOnlyMask, &Options::archiveMask, 15, 34, 26},
      {7, &Options::srcReadOnlyAction, &Options::srcArchiveAction, 7, 74, 63},
      {8, &Options::destReadOnlyAction, &Options::destArchiveAction, 11, 74, 63},
  };
  for (const Window& w : windows) {
    scripted = &resetProgram();
    videoState().touched = true;
    options.filterMode = filterMasks;
    scripted->extended(right).then([&w] {  // third choice wraps to Clear on the upper row
      EXPECT_EQ(options.*(w.upper), 0) << int(w.number);
      EXPECT_TRUE(highlighted(w.row, w.number == 5 ? 16 : 53)) << int(w.number);
      EXPECT_EQ(cellAttr(w.row, w.markerColumn), 0x1F) << int(w.number);  // marker still seen
    });
    scripted->extended(left).then([&w] {  // Clear wraps to the third choice
      EXPECT_EQ(options.*(w.upper), 2) << int(w.number);
      EXPECT_TRUE(highlighted(w.row, w.thirdColumn)) << int(w.number);
    });
    scripted->extended(down).extended(left).then([&w] {  // Down: the archive row has the focus
      EXPECT_EQ(options.*(w.lower), 1) << int(w.number);
      EXPECT_EQ(options.*(w.upper), 2) << int(w.number);
      EXPECT_EQ(cellAttr(w.row, w.markerColumn), 0x11) << int(w.number);
      EXPECT_EQ(cellAttr(w.row + 1, w.markerColumn), 0x1F) << int(w.number);
    });
    scripted->extended(down).then([&w] {  // Down again goes back up, as Up would
      EXPECT_EQ(cellAttr(w.row, w.markerColumn), 0x1F) << int(w.number);
    });
    scripted->extended(up).then([&w] {
      EXPECT_EQ(cellAttr(w.row + 1, w.markerColumn), 0x1F) << int(w.number);
    });
    // An ignored key: window 5 draws its marker again, windows 7 and 8 leave the screen alone.
    scripted->then([&w] {
      putChar(' ', static_cast<int8_t>(w.row + 1), static_cast<int8_t>(w.markerColumn), 0);
    });
    scripted->extended(home).then([&w] {
      EXPECT_EQ(cellChar(w.row + 1, w.markerColumn), w.number == 5 ? 0x11 : ' ') << int(w.number);
    });
    run(w.number);
  }
}

TEST_F(EditorsTest, FilterModeSwapsTheMaskWindowsAndTheTagList) {
  addFiles(3);
  scripted->extended(left).then([] {  // Tags -> Masks
    EXPECT_EQ(options.filterMode, filterMasks);
    EXPECT_EQ(rowText(12, 5, 33), "File mask: *.*                   ");
    EXPECT_EQ(rowText(13, 5, 33), std::string(33, ' '));
    EXPECT_EQ(rowText(14, 5, 33), "Attribute masks:                 ");
    EXPECT_EQ(rowText(15, 5, 33), "Read-only: Clear Set Ignore      ");
    EXPECT_EQ(rowText(16, 5, 33), "  Archive: Clear Set Ignore      ");
    EXPECT_TRUE(highlighted(10, 21));
  });
  scripted->extended(right).then([] {  // Masks -> Tags, no tag-cursor marks
    EXPECT_EQ(options.filterMode, filterTags);
    EXPECT_EQ(rowText(12, 5, 33), "Tags:                            ");
    EXPECT_EQ(rowText(13, 5, 32), "      FILE1   .DAT  100         ");
    EXPECT_EQ(rowText(15, 5, 32), "      FILE3   .DAT  300         ");
    EXPECT_EQ(rowText(16, 5, 32), std::string(32, ' '));
    EXPECT_TRUE(highlighted(10, 27));
    EXPECT_EQ(activeWindow, 3);
  });
  scripted->key('\t').then([] { EXPECT_EQ(activeWindow, 6); });
  run(3);
}

// The attribute bytes of the mask field's 12 cells, as hex.
std::string fieldAttributes() {
  std::string attributes;
  for (int column = 16; column < 28; ++column) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", cellAttr(12, column));
    attributes += hex;
  }
  return attributes;
}

// A mask of `length` characters as the editor leaves it: the mask in colorItem (green on blue),
// the rest of the field blanked in foreground 0, not left in the highlight colour of typing.
std::string maskAttributes(size_t length) {
  std::string attributes;
  for (size_t cell = 0; cell < 12; ++cell) attributes += cell < length ? "1A " : "10 ";
  return attributes;
}

TEST_F(EditorsTest, FileMaskEditorCompletesWhatIsTyped) {
  struct Case {
    const char* typed;
    const char* mask;
  };
  const Case cases[] = {
      {"abc", "ABC.*"},           {"ABCDEFGHIJ", "ABCDEFGH.*"}, {"READ.ME", "READ.ME"},
      {"*.C", "*.C"},             {"A.BCDE", "A.BCD"},          {"ABCDEFGHI.TX", "ABCDEFGH.TX"},
      {".", "*.*"},               {".COM", "*.COM"},            {".COMMAND", "*.COM"},
      {"DATA.", "DATA.*"},        {"", "OLD.TXT"},              {"a b_c^", "ABC.*"},
      {"A.B\b\bCDEFGHIJKLM", "ACDEFGHI.*"},  {"1234567890ABCDEF", "12345678.*"},
  };
  for (const Case& c : cases) {
    scripted = &resetProgram();
    videoState().touched = true;
    options.filterMode = filterMasks;
    std::strcpy(options.fileMask, "OLD.TXT");
    scripted->key('\r').type(c.typed).extended(left).extended(0x3B).key('\r');
    run(4);
    EXPECT_STREQ(options.fileMask, c.mask) << "typed " << c.typed;
    std::string shown = std::string(c.mask) + std::string(12 - std::strlen(c.mask), ' ');
    EXPECT_EQ(rowText(12, 16, 12), shown) << "typed " << c.typed;
    EXPECT_EQ(fieldAttributes(), maskAttributes(std::strlen(c.mask))) << "typed " << c.typed;
    EXPECT_TRUE(cursorHidden(videoState()));
  }
}

TEST_F(EditorsTest, FileMaskEditorShowsItsStatusLineAndCursorAndEscapeKeepsTheMask) {
  options.filterMode = filterMasks;
  std::strcpy(options.fileMask, "*.DOC");
  scripted->key('\r').then([] {
    EXPECT_EQ(rowText(20, 5, 63), "Hit ENTER when fininshed.  No input leaves file mask unchanged.");
    EXPECT_EQ(rowText(12, 16, 12), std::string(12, ' '));
    EXPECT_EQ(fieldAttributes(), "1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F ");  // ready for typing
    EXPECT_FALSE(cursorHidden(videoState()));
    EXPECT_EQ(videoState().cursorColumn, 16);
  });
  scripted->type("ABCDEFGHIJKLMN").then([] {  // the 13th and 14th characters are ignored
    EXPECT_EQ(rowText(12, 16, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(cellAttr(12, 27), 0x1F);
    EXPECT_EQ(videoState().cursorRow, 12);
    EXPECT_EQ(videoState().cursorColumn, 28);
  });
  scripted->key(0x1B).then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Hit ENTER to change the filemask.  Wildcards are okay.                ");
  });
  run(4);
  EXPECT_STREQ(options.fileMask, "*.DOC");
  EXPECT_EQ(rowText(12, 16, 12), "*.DOC       ");
  EXPECT_EQ(fieldAttributes(), maskAttributes(5));
}

// The entry under the tag cursor, read off the screen: the row with the two marks.
int cursorRow() {
  int found = -1;
  for (int row = 13; row <= 16; ++row) {
    if (cellChar(row, 9) == 0x10 && cellChar(row, 34) == 0x11) {
      EXPECT_EQ(found, -1) << "two cursor rows\n" << screenDump();
      found = row;
    }
  }
  return found;
}

TEST_F(EditorsTest, TagListWithTenFilesScrollsPagesAndRingsAtTheEnds) {
  addFiles(10);
  struct Step {
    bool extended;
    uint8_t code;
    const char* topRow;  // the entry on row 13
    int cursor;          // screen row of the cursor
    int bells;           // bells rung so far
  };
  const Step steps[] = {
      {true, up, "FILE1", 13, 1},         // Up on the first entry rings
      {true, pageDown, "FILE2", 16, 1},   // four single steps: entries 2 to 5, cursor on 5
      {true, end, "FILE7", 16, 1},        // entries 7 to 10, cursor on 10
      {true, down, "FILE7", 16, 2},       // Down on the last entry rings
      {true, pageDown, "FILE7", 16, 2},   // PgDn there moves nothing and stays silent
      {true, home, "FILE1", 13, 2},
      {true, end, "FILE7", 16, 2},
      {true, pageUp, "FILE6", 13, 2},     // three steps reach row 13, the fourth scrolls
      {true, up, "FILE5", 13, 2},         // Up on row 13 scrolls by one entry
      {false, ' ', "FILE5", 14, 2},       // Space tags FILE5 and moves down
      {false, 'I', "FILE5", 14, 2},       // invert: FILE5 clear, all others tagged
  };
  for (const Step& step : steps) {
    if (step.extended) {
      scripted->extended(step.code);
    } else {
      scripted->key(step.code);
    }
    scripted->then([this, &step] {
      EXPECT_EQ(rowText(13, 11, 5), step.topRow) << int(step.code);
      EXPECT_EQ(cursorRow(), step.cursor) << int(step.code) << "\n" << screenDump();
      EXPECT_EQ(scripted->bells, step.bells) << int(step.code);
    });
  }
  run(6);
  int tagged = 0;
  for (int i = 1; i <= 10; ++i) tagged += (fileTable[i].flags & flagTagged) ? 1 : 0;
  EXPECT_EQ(tagged, 9);
  EXPECT_EQ(fileTable[5].flags & flagTagged, 0);
  EXPECT_EQ(cellAttr(13, 11), 0x1A);  // FILE5, untagged
  EXPECT_EQ(cellAttr(14, 11), 0x1F);  // FILE6, tagged
  EXPECT_EQ(rowText(14, 6, 1), "↕");
}

TEST_F(EditorsTest, TagListWithThreeFiles) {
  addFiles(3);
  scripted->extended(end).then([] { EXPECT_EQ(cursorRow(), 15); });
  scripted->extended(down).then([this] { EXPECT_EQ(scripted->bells, 1); });
  scripted->key(' ').then([this] {  // Space on the last entry: tagged, cursor stays, no bell
    EXPECT_EQ(cursorRow(), 15);
    EXPECT_EQ(scripted->bells, 1);
    EXPECT_EQ(cellAttr(15, 11), 0x1F);
    EXPECT_NE(fileTable[3].flags & flagTagged, 0);
  });
  scripted->extended(home).then([] { EXPECT_EQ(cursorRow(), 13); });
  scripted->extended(0x20).extended(0x69).then([] {  // Alt-D and Alt-F2 are not Space and invert
    EXPECT_EQ(fileTable[1].flags & flagTagged, 0);
    EXPECT_NE(fileTable[3].flags & flagTagged, 0);
  });
  run(6);
}

TEST_F(EditorsTest, EmptyTagListIgnoresEveryKeySilently) {
  scripted->extended(down).extended(end).key(' ').key('i').extended(pageDown);
  run(6);
  EXPECT_EQ(scripted->bells, 0);
  EXPECT_EQ(rowText(13, 5, 32), "      There are no files        ");
  EXPECT_EQ(cursorRow(), -1);
}

TEST_F(EditorsTest, InvertOutsideTheTagWindow) {
  addFiles(5);
  fileTable[2].flags = flagTagged;
  scripted->key('i').then([] {  // from window 1 under Tags: the list shows it, no cursor marks
    EXPECT_NE(fileTable[1].flags & flagTagged, 0);
    EXPECT_EQ(fileTable[2].flags & flagTagged, 0);
    EXPECT_EQ(cellAttr(13, 11), 0x1F);
    EXPECT_EQ(cursorRow(), -1);
  });
  scripted->then([] { options.filterMode = filterMasks; });
  scripted->key('I').then([] {  // under Masks the list is not on screen: nothing changes
    EXPECT_NE(fileTable[1].flags & flagTagged, 0);
  });
  run(1);
}

TEST_F(EditorsTest, HelpCoversTheMessageAreaUntilEscape) {
  const char* firstWords[11] = {"",
                                "The destination drive must be a floppy drive.",
                                "If 'Yes' is selected, files that are backed up",
                                "This option decides whether Disk-Cram considers",
                                "This option allows masking of files by filename.",
                                "This masking regards file attribute bits.",
                                "Here you can tag specific files for consideration.",
                                "This sets how the file attribute bits are handled on the source",
                                "This sets how the file attribute bits are handled on the dest",
                                "Disk-Cram can give priority consideration",
                                "If 'Yes' is selected, Disk-Cram will ask"};
  for (uint8_t window = 1; window <= 10; ++window) {
    scripted = &resetProgram();
    videoState().touched = true;
    options.filterMode = (window == 4 || window == 5) ? filterMasks : filterTags;
    activeWindow = window;
    drawMainScreen();
    drawWindowContents(0);
    showActiveWindow();
    std::string before = screenDump();
    std::vector<uint8_t> cells(videoState().text.begin(), videoState().text.begin() + 4000);
    const char* words = firstWords[window];
    scripted->extended(0x3B).then([window, words] {
      EXPECT_EQ(rowText(19, 5, static_cast<int>(std::strlen(words))), words) << int(window);
      if (window == 3) {  // 72 characters, to column 76
        EXPECT_EQ(rowText(19, 5, 72),
                  "This option decides whether Disk-Cram considers files that match the    ");
      }
      EXPECT_EQ(rowText(23, 1, 78),
                "                             Hit ESCAPE to return                             ");
    });
    // Every key but Escape is ignored, extended ones (an Escape scan code too) and Ctrl-C.
    scripted->key('x').key(0x03).extended(0x1B).extended(0x44).key('\r');
    scripted->then([window, words] { EXPECT_EQ(rowText(19, 5, 10), std::string(words, 10)) << int(window); });
    scripted->key(0x1B).then([&before, &cells, window] {
      EXPECT_EQ(screenDump(), before) << int(window);
      EXPECT_TRUE(looksTheSame(cells)) << int(window);
    });
    scripted->key(0x1B);
    runCommandLoop();
  }
}

TEST(FileMaskCompletion, NeverLongerThanTwelveCharacters) {
  const char* alphabet = "AB.*";
  // Every text of up to eight characters over a small alphabet.
  std::vector<std::string> texts{""};
  for (int length = 0; length < 8; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      for (const char* c = alphabet; *c; ++c) longer.push_back(text + *c);
    }
    for (const std::string& text : longer) {
      std::string mask = completeFileMask(text);
      ASSERT_LE(mask.size(), 12u) << text;
      ASSERT_FALSE(mask.empty()) << text;
    }
    texts = std::move(longer);
  }
  EXPECT_EQ(completeFileMask("ABCDEFGHIJKL"), "ABCDEFGH.*");
  EXPECT_EQ(completeFileMask("ABCDEFGHIJ.K"), "ABCDEFGH.K");
}

}  // namespace
