// The screen writers on the emulated text memory.

#include <gtest/gtest.h>

#include <string>

#include "settings/options.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "support/screen_text.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // The expected attributes rest on this state: the default background is 1, hence the high nibble
  // of 0x1E, and cells nobody has written hold a blank with 0x07.
  void SetUp() override {
    resetVideo();
    options = Options{};
    screenBuffer = screenMemory();
  }
};

TEST_F(ScreenTest, CharactersLandAtTheirCellWithTheRoleAttribute) {
  putChar('Z', 24, 79, 14);
  // A cell is two bytes, character then attribute: (24 * 80 + 79) * 2 = 3998, the last cell of the
  // screen.
  EXPECT_EQ(screenBuffer[3998], 'Z');
  EXPECT_EQ(screenBuffer[3999], 0x1E);  // blue background, yellow foreground

  putString("abc", 0, 78, 10);  // no clipping: the third character starts row 1
  EXPECT_EQ(rowText(0, 78, 2), "ab");
  EXPECT_EQ(rowText(1, 0, 1), "c");
  EXPECT_EQ(cellAttr(1, 0), 0x1A);
}

TEST_F(ScreenTest, TextsRunningPastTheLastCellStopThere) {
  putString("xyz", 24, 78, 7);
  EXPECT_EQ(rowText(24, 78, 2), "xy");
  // 80 * 25 * 2 = 4000 is the first byte after the visible page, where an unclipped "z" would
  // land.
  EXPECT_EQ(videoState().text[4000], ' ');  // the next page of text memory keeps its blank
  EXPECT_EQ(videoState().text[4001], 0x07);
}

TEST_F(ScreenTest, TheTeletypeWritesNothingPastTextMemory) {
  auto before = videoState().text;
  biosSetCursorPosition(250, 200);  // the BIOS takes any position
  biosTeletype('x');
  EXPECT_EQ(videoState().text, before);
  // A valid position afterwards shows that the teletype skipped one character and did not stop
  // working.
  biosSetCursorPosition(3, 4);
  biosTeletype('y');
  EXPECT_EQ(rowText(3, 4, 1), "y");
}

TEST_F(ScreenTest, AMessageRowIsItsTextThenBlanksInItsColourAcrossItsWidth) {
  putString(std::string(76, 'x').c_str(), 20, 2, 10);  // what an earlier, longer line left
  // Text starts at column 5, so a width of 14 covers columns 5 to 18: ten characters and four
  // blanks. The old x's remain in columns 2 to 4 and from 19 on.
  writeMessageRow(20, "Hit  a key", 14, 14);
  EXPECT_EQ(rowText(20, 2, 76), "xxxHit  a key    " + std::string(59, 'x'));
  for (int column = 5; column < 19; ++column) EXPECT_EQ(cellAttr(20, column), 0x1E) << column;
  EXPECT_EQ(cellAttr(20, 4), 0x1A);
  EXPECT_EQ(cellAttr(20, 19), 0x1A);

  writeMessageRow(19, "longer than its room", 6, 15);  // never past its width
  EXPECT_EQ(rowText(19, 5, 7), "longer ");
  // The seventh character of the text is itself a blank, so only the attribute proves that column
  // 11 was left alone; a write there would have made it 0x1F.
  EXPECT_EQ(cellAttr(19, 11), 0x07);  // as the screen started
}

TEST_F(ScreenTest, NumbersAreWrittenInDecimal) {
  struct Case {
    int32_t value;
    bool asLong;
    const char* text;
  };
  // The lowest value is written as a subtraction because 2147483648 does not fit an int, and its
  // negation would have a wider type.
  const Case cases[] = {{0, false, "0"},          {2000, false, "2000"},
                        {-9999, false, "-9999"},  {32767, false, "32767"},
                        {0, true, "0"},           {-2147483647 - 1, true, "-2147483648"},
                        {1457664, true, "1457664"}};
  for (const Case& c : cases) {
    // Clears the previous number, so that the padded comparison also catches stray characters
    // after a shorter one.
    putString("            ", 5, 0, 7);
    if (c.asLong) {
      putLong(c.value, 5, 0, 7);
    } else {
      putInt(static_cast<int16_t>(c.value), 5, 0, 7);
    }
    EXPECT_EQ(rowText(5, 0, 12), std::string(c.text) + std::string(12 - strlen(c.text), ' '))
        << c.value;
  }
}

TEST_F(ScreenTest, PercentagesAreTruncatedNotRounded) {
  struct Case {
    float value;
    const char* text;
  };
  // Rounding would turn 99.999 into 100.00. The float nearest 12.05 lies slightly above it, so
  // cutting still gives 12.05.
  const Case cases[] = {{100.0f, "100.00%"}, {0.0f, "0.00%  "},  {99.999f, "99.99% "},
                        {12.05f, "12.05% "}, {50.5f, "50.50% "}, {7.0f, "7.00%  "}};
  for (const Case& c : cases) {
    putString("       ", 3, 10, 7);
    putPercent(c.value, 3, 10, 7);
    EXPECT_EQ(rowText(3, 10, 7), c.text) << c.value;
  }
}

TEST_F(ScreenTest, FieldMarkerShowsOnTheSelectedRowOnly) {
  struct Case {
    uint8_t selection;
    uint8_t erase;
    uint8_t upperFg;
    uint8_t lowerFg;
  };
  options.colorFrame = 12;
  // Selection 0 lights the upper row and 1 the lower. The other marker gets foreground 1 on
  // background 1 and so disappears; erasing does this to both.
  const Case cases[] = {{0, 0, 12, 1}, {1, 0, 1, 12}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    drawFieldMarker(c.selection, 7, 74, c.erase);
    EXPECT_EQ(cellChar(7, 74), 0x11);
    EXPECT_EQ(cellChar(8, 74), 0x11);  // an erased marker still holds its character
    EXPECT_EQ(cellAttr(7, 74), 0x10 | c.upperFg) << int(c.selection) << int(c.erase);
    EXPECT_EQ(cellAttr(8, 74), 0x10 | c.lowerFg) << int(c.selection) << int(c.erase);
  }
}

TEST_F(ScreenTest, BackgroundChangeShowsOnlyInWhatIsDrawnAfterwards) {
  putChar('a', 0, 0, 15);
  // The background enters the attribute when a cell is written: 4 and 15 give 0x4F, while the
  // earlier cell keeps 0x1F.
  options.colorBackground = 4;
  putChar('b', 0, 1, 15);
  EXPECT_EQ(cellAttr(0, 0), 0x1F);
  EXPECT_EQ(cellAttr(0, 1), 0x4F);
}

TEST_F(ScreenTest, CursorSwitchUsesTheBiosShapes) {
  hideCursor();
  EXPECT_TRUE(cursorHidden(videoState()));
  showCursor();
  EXPECT_FALSE(cursorHidden(videoState()));
  EXPECT_EQ(videoState().cursorStart, 0x0C);
  EXPECT_EQ(videoState().cursorEnd, 0x0D);
}

}  // namespace
