#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_caps.h"
#include "platform/video.h"

namespace {

// Control characters made visible, so that a failing comparison can be read.
std::string visible(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1b') {
      text += "\\e";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      text += "^" + std::string(1, static_cast<char>(c + '@'));
    } else {
      text += c;
    }
  }
  return text;
}

// A power-on adapter with the cursor hidden, drawn once on a terminal with the given colours.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    resetVideo();
    state = videoState();
    state.cursorStart = 0x20;
  }

  std::string render(TerminalSize size = {}) {
    std::string out;
    renderFrame(state, caps, size, frame, out);
    return out;
  }

  void put(int row, int column, char character, uint8_t attribute) {
    size_t cell = static_cast<size_t>(row * screenColumns + column) * 2;
    state.text[cell] = static_cast<uint8_t>(character);
    state.text[cell + 1] = attribute;
  }

  VideoState state;
  TerminalCaps caps;
  ShownFrame frame;
};

TEST_F(Render, AnUnchangedFrameWritesNothingAndAChangedCellOnlyItself) {
  std::string first = render();
  EXPECT_NE(first.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_GT(first.size(), 2000u);
  EXPECT_EQ(visible(render()), "");

  put(10, 20, 'X', 0x07);
  EXPECT_EQ(visible(render()), "\\e[11;21HX");
  put(10, 21, 'Y', 0x07);
  put(10, 22, 'Z', 0x07);
  EXPECT_EQ(visible(render()), "YZ") << "the cursor is already where the next cell goes";
  put(10, 26, 'W', 0x07);
  put(12, 0, 'V', 0x07);
  EXPECT_EQ(visible(render()), "\\e[3CW\\e[13;1HV");
}

TEST_F(Render, ColoursOnTheStandardPathAreTheSixteenSgrColours) {
  put(0, 0, 'a', 0x1E);  // yellow on blue
  put(0, 1, 'b', 0x4A);  // light green on red
  put(0, 2, 'c', 0x4C);  // light red on red: only the foreground changes
  std::string out = render();
  EXPECT_NE(out.find("\x1b[0;93;44ma\x1b[92;41mb\x1b[91mc"), std::string::npos)
      << visible(out.substr(0, 80));
}

TEST_F(Render, BrightBackgroundsWhileBlinkIsOffAndBlinkingWhileItIsOn) {
  state.blink = false;
  put(0, 0, 'a', 0x9F);
  std::string out = render();
  EXPECT_NE(out.find("\x1b[0;97;104ma"), std::string::npos) << visible(out.substr(0, 80));
  state.blink = true;
  out = render();
  EXPECT_EQ(visible(out), "\\e[H\\e[97;44;5ma") << "the same cell, now blue and blinking";
}

TEST_F(Render, TrueColourFollowsTheDacThroughTheAttributePalette) {
  caps.colours = ColourPath::trueColour;
  put(0, 0, 'a', 0x1E);
  std::string out = render();
  // DAC entry 3Eh (yellow) 63,63,21 and entry 1 (blue) 0,0,42, widened as (v<<2)|(v>>4).
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;170ma"), std::string::npos)
      << visible(out.substr(0, 100));

  // A fade step on entry 1: every blue cell is written again in the new colour.
  state.dac.components[3 * 1 + 2] = 20;
  out = render();
  EXPECT_NE(out.find("\x1b[H\x1b[38;2;255;255;85;48;2;0;0;81ma"), std::string::npos)
      << visible(out.substr(0, 100));
  EXPECT_EQ(out.find("\x1b[H", 3), std::string::npos) << "one pass over the screen";

  // Another attribute palette entry for colour 1 points at another DAC entry.
  state.attr.palette[1] = 0x04;  // red: 42,0,0
  out = render();
  EXPECT_NE(out.find("48;2;170;0;0ma"), std::string::npos) << visible(out.substr(0, 100));

  // The DAC of a colour nobody shows changes nothing on the screen.
  state.dac.components[3 * 0x3D] = 1;
  EXPECT_EQ(visible(render()), "");
}

TEST_F(Render, TheStandardPathIgnoresTheDac) {
  render();
  for (uint8_t& component : state.dac.components) component = 0;
  EXPECT_EQ(visible(render()), "");
}

TEST_F(Render, TheLinuxConsoleGetsItsPaletteProgrammedFromTheDac) {
  caps.colours = ColourPath::consolePalette;
  put(0, 0, 'a', 0x1E);
  put(0, 1, 'b', 0x07);
  std::string out = render();
  // Colour 1 (blue) is the console's colour 4; 14 (yellow) its 11 (b).
  EXPECT_NE(out.find("\x1b]P40000aa"), std::string::npos);
  EXPECT_NE(out.find("\x1b]Pbffff55"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;33;1;44ma"), std::string::npos) << visible(out.substr(0, 200));

  state.dac.components[3 * 1 + 2] = 20;
  out = render();
  EXPECT_EQ(visible(out), "\\e]P4000051\\e[H\\e[33;1;44ma")
      << "the entry, then the cells in that colour";
}

TEST_F(Render, TheViewFollowsTheCrtcStartAddressRowWidthAndPanning) {
  // Cell n of memory holds character n & 0xFF.
  for (size_t cell = 0; cell < textMemoryBytes / 2; ++cell) {
    state.text[cell * 2] = static_cast<uint8_t>(cell);
  }
  EXPECT_EQ(resolveCell(state, ColourPath::standard, 1, 0).character, 80);
  state.crtc.offset = 0x50;  // rows of 160 cells
  EXPECT_EQ(resolveCell(state, ColourPath::standard, 1, 0).character, 160);
  state.crtc.startHigh = 0x01;
  state.crtc.startLow = 0x02;  // start at cell 258
  EXPECT_EQ(resolveCell(state, ColourPath::standard, 0, 0).character, 258 & 0xFF);
  EXPECT_EQ(resolveCell(state, ColourPath::standard, 2, 5).character, (258 + 320 + 5) & 0xFF);
  // Panning 0-3 moves the picture by 1-4 of 9 pixels: still the same character; 4-7 by 5-8:
  // the next one; 8 by none.
  const int shifts[] = {0, 0, 0, 0, 1, 1, 1, 1, 0};
  for (uint8_t panning = 0; panning <= 8; ++panning) {
    SCOPED_TRACE(int{panning});
    state.attr.panning = panning;
    EXPECT_EQ(resolveCell(state, ColourPath::standard, 0, 0).character,
              (258 + shifts[panning]) & 0xFF);
  }
  // Memory wraps at 32 KiB.
  state.crtc.startHigh = 0x3F;
  state.crtc.startLow = 0xFF;
  state.attr.panning = 8;
  EXPECT_EQ(resolveCell(state, ColourPath::standard, 0, 1).character, 0);

  // A frame moved by one column rewrites the cells whose content moved.
  state.crtc = VgaCrtc{};
  render();
  state.attr.panning = 5;
  std::string out = render();
  EXPECT_NE(out.find("\x1b[H\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5"), std::string::npos)
      << visible(out.substr(0, 40));
}

TEST_F(Render, TheCursorIsShownWhereTheBiosPutItAndHiddenByBitFive) {
  render();
  state.cursorStart = 0x0C;
  state.cursorRow = 3;
  state.cursorColumn = 7;
  EXPECT_EQ(visible(render()), "\\e[4;8H\\e[?25h");
  EXPECT_EQ(visible(render()), "");
  state.cursorColumn = 8;
  EXPECT_EQ(visible(render()), "\\e[C");
  put(0, 0, 'Q', 0x07);
  EXPECT_EQ(visible(render()), "\\e[HQ\\e[4;9H") << "drawing moves the cursor; it goes back";
  state.cursorStart = 0x2C;
  EXPECT_EQ(visible(render()), "\\e[?25l");
}

TEST_F(Render, ASmallTerminalGetsOneLineAndTheScreenComesBack) {
  render();
  std::string out = render({20, 60});
  EXPECT_NE(out.find("\x1b[H\x1b[2JDisk-Cram needs 80x25 or more; this terminal is 60x20."),
            std::string::npos)
      << visible(out);
  EXPECT_EQ(visible(render({20, 60})), "");
  EXPECT_NE(render({20, 30}).find("\x1b[2JDisk-Cram needs 80x25 or more;\x1b[?25l"),
            std::string::npos)
      << "cut to the width";
  out = render({25, 80});
  EXPECT_NE(out.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_GT(out.size(), 2000u);
}

TEST_F(Render, WithoutUtf8LineDrawingAndAsciiStandIns) {
  caps.utf8 = false;
  caps.enterLineDrawing = "\x0E";
  caps.exitLineDrawing = "\x0F";
  caps.lineDrawingBytes['q'] = 'q';
  caps.lineDrawingBytes['x'] = 'x';
  put(0, 0, '\xC4', 0x07);  // ─
  put(0, 1, '\xCD', 0x07);  // ═ drawn with the single line
  put(0, 2, '\x82', 0x07);  // é
  put(0, 3, '\xDA', 0x07);  // ┌: this terminal has no corner
  put(0, 4, '\xB3', 0x07);  // │
  std::string out = render();
  EXPECT_NE(out.find("\016qq\017e+\016x\017 "), std::string::npos) << visible(out.substr(0, 60));
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
}

TEST_F(Render, Utf8GlyphsComeFromCodePage437) {
  put(0, 0, '\x01', 0x07);
  put(0, 1, '\xB0', 0x07);
  put(0, 2, '\0', 0x07);
  put(0, 3, '\x7F', 0x07);
  std::string out = render();
  EXPECT_NE(out.find("\xE2\x98\xBA\xE2\x96\x91 \xE2\x8C\x82"), std::string::npos);
}

TEST(ColourPath, ChosenFromTheEnvironmentAndTerminfo) {
  struct Case {
    TerminalTraits traits;
    ColourPath expected;
  } cases[] = {
      {{"xterm-256color", "", "", false, 256}, ColourPath::standard},
      {{"xterm-256color", "truecolor", "", false, 256}, ColourPath::trueColour},
      {{"xterm-256color", "24bit", "", false, 256}, ColourPath::trueColour},
      {{"xterm-direct", "", "", true, 16777216}, ColourPath::trueColour},
      {{"linux", "", "", false, 8}, ColourPath::consolePalette},
      {{"linux", "truecolor", "", false, 8}, ColourPath::consolePalette},
      {{"xterm-256color", "truecolor", "0", false, 256}, ColourPath::standard},
      {{"linux", "", "0", false, 8}, ColourPath::standard},
      {{"screen", "", "1", false, 8}, ColourPath::trueColour},
      {{"linux", "", "1", false, 8}, ColourPath::consolePalette},
      {{"screen", "", "yes", false, 8}, ColourPath::standard},
      {{"vt100", "", "", false, -1}, ColourPath::monochrome},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.traits.term) +
                 " COLORTERM=" + std::string(test.traits.colorTerm) +
                 " DISKCRAM_VGA=" + std::string(test.traits.vgaOverride));
    EXPECT_EQ(chooseColourPath(test.traits), test.expected);
  }
  EXPECT_TRUE(showsPaletteEffects(ColourPath::trueColour));
  EXPECT_TRUE(showsPaletteEffects(ColourPath::consolePalette));
  EXPECT_FALSE(showsPaletteEffects(ColourPath::standard));
  EXPECT_FALSE(showsPaletteEffects(ColourPath::monochrome));
}

}  // namespace
