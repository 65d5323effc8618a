// The renderer judged by what a terminal shows: its bytes go into a model of a terminal, whose
// cells must be the adapter's screen, and a frame that changes a few cells must cost a few bytes.

#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/video.h"
#include "support/terminal_model.h"

namespace {

// What a diff may cost: a cursor position for each run of changed cells, and for each cell its
// glyph (three bytes of UTF-8 at most) and, where its colours differ from the cell before, a
// change of pen.
constexpr size_t positionBytes = sizeof "\x1b[25;80H" - 1;
constexpr size_t glyphBytes = 3;
constexpr size_t penBytes = sizeof "\x1b[0;38;2;255;255;255;48;2;255;255;255;25m" - 1;

size_t diffBytes(size_t cells, size_t positions, size_t pens) {
  return positions * positionBytes + cells * glyphBytes + pens * penBytes;
}

// A cell as the user sees it: its glyph, its colours (colour numbers 0-15 in the adapter's order,
// or 0xRRGGBB where the terminal shows 24-bit colour or its palette), and blinking.
struct SeenCell {
  std::string glyph;
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool blink = false;
  bool operator==(const SeenCell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenCell& cell) {
  return out << "'" << cell.glyph << "' " << std::hex << cell.foreground << " on "
             << cell.background << (cell.blink ? " blinking" : "") << std::dec;
}

// The SGR colour order (1 red, 4 blue) into the adapter's (1 blue, 4 red): bits 0 and 2 swap.
uint32_t adapterOrder(uint32_t index) {
  if (index >= 16) return index;
  return (index & 8) | (index & 1) << 2 | (index & 2) | (index & 4) >> 2;
}

// The value of a colour of the kind this path writes; any other kind (the terminal's default
// colours, say) is a colour the adapter never has.
constexpr uint32_t otherKind = 0xFFFFFFFF;
uint32_t valueOf(const ModelColour& colour, ModelColour::Kind kind) {
  return colour.kind == kind ? colour.value : otherKind;
}

// What the model's cell looks like on a terminal of this path.
SeenCell seenOnTerminal(const TerminalModel& model, ColourPath path, int row, int column) {
  using Kind = ModelColour::Kind;
  const ModelCell& cell = model.cell(row, column);
  SeenCell seen{cell.glyph};
  switch (path) {
    case ColourPath::trueColour:
      seen.foreground = valueOf(cell.pen.foreground, Kind::rgb);
      seen.background = valueOf(cell.pen.background, Kind::rgb);
      seen.blink = cell.pen.blink;
      break;
    case ColourPath::standard:
      seen.foreground = adapterOrder(valueOf(cell.pen.foreground, Kind::indexed));
      seen.background = adapterOrder(valueOf(cell.pen.background, Kind::indexed));
      seen.blink = cell.pen.blink;
      break;
    case ColourPath::consolePalette: {
      // The Linux console: bold brightens the foreground, blink the background, and every colour
      // shows through the console's palette.
      uint32_t foreground = valueOf(cell.pen.foreground, Kind::indexed);
      uint32_t background = valueOf(cell.pen.background, Kind::indexed);
      if (foreground >= 16 || background >= 16) {
        seen.foreground = seen.background = otherKind;
        break;
      }
      if (foreground < 8 && cell.pen.bold) foreground += 8;
      if (background < 8 && cell.pen.blink) background += 8;
      seen.foreground = model.consolePalette(static_cast<int>(foreground));
      seen.background = model.consolePalette(static_cast<int>(background));
      break;
    }
    case ColourPath::monochrome:
      seen.blink = cell.pen.blink;
      break;
  }
  return seen;
}

// What the adapter shows in that cell, in the same terms.
SeenCell seenOnAdapter(const VideoState& state, ColourPath path, int row, int column) {
  ShownCell shown = resolveCell(state, path, row, column);
  SeenCell seen{std::string(cp437ToUtf8(shown.character)), shown.foreground, shown.background,
                shown.blink};
  if (path == ColourPath::consolePalette) {
    seen.foreground = colourRgb(state, static_cast<uint8_t>(shown.foreground));
    seen.background =
        colourRgb(state, static_cast<uint8_t>(shown.background | (shown.blink ? 8 : 0)));
    seen.blink = false;
  }
  return seen;
}

// A power-on adapter with the cursor hidden; render() writes a frame to the model terminal.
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
    if (size.rows != terminal.rows() || size.columns != terminal.columns()) {
      terminal.resize(size.rows, size.columns);
    }
    terminal.forgetWrites();
    terminal.feed(out);
    return out;
  }

  void put(int row, int column, char character, uint8_t attribute) {
    size_t cell = static_cast<size_t>(row * screenColumns + column) * 2;
    state.text[cell] = static_cast<uint8_t>(character);
    state.text[cell + 1] = attribute;
  }

  // Every cell of the terminal shows what the adapter shows.
  void expectTerminalShowsAdapter() {
    ASSERT_EQ(terminal.rows(), screenRows);
    ASSERT_EQ(terminal.columns(), screenColumns);
    int wrong = 0;
    for (int row = 0; row < screenRows; ++row) {
      for (int column = 0; column < screenColumns; ++column) {
        SeenCell seen = seenOnTerminal(terminal, caps.colours, row, column);
        SeenCell expected = seenOnAdapter(state, caps.colours, row, column);
        if (seen == expected) continue;
        if (++wrong <= 5) {
          ADD_FAILURE() << "cell " << row << "," << column << " shows " << seen << " instead of "
                        << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "cells that differ";
  }

  // The cells the last frame wrote, as "row,column" in screen order.
  std::vector<std::pair<int, int>> writtenCells() const {
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < terminal.rows(); ++row) {
      for (int column = 0; column < terminal.columns(); ++column) {
        if (terminal.written(row, column)) cells.emplace_back(row, column);
      }
    }
    return cells;
  }

  using Cells = std::vector<std::pair<int, int>>;

  VideoState state;
  TerminalCaps caps;
  ShownFrame frame;
  TerminalModel terminal{screenRows, screenColumns};
};

TEST_F(Render, AnUnchangedFrameWritesNothingAndAChangedCellOnlyItself) {
  render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.writtenCount(), screenRows * screenColumns) << "an unknown screen: all of it";
  EXPECT_EQ(render(), "");

  put(10, 20, 'X', 0x07);
  std::string out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(writtenCells(), (Cells{{10, 20}}));
  EXPECT_LE(out.size(), diffBytes(1, 1, 0));

  put(10, 21, 'Y', 0x07);
  put(10, 22, 'Z', 0x07);
  out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(writtenCells(), (Cells{{10, 21}, {10, 22}}));
  EXPECT_LE(out.size(), diffBytes(2, 0, 0)) << "the cursor is already where the next cell goes";

  put(10, 26, 'W', 0x07);
  put(12, 0, 'V', 0x07);
  out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(writtenCells(), (Cells{{10, 26}, {12, 0}}));
  EXPECT_LE(out.size(), diffBytes(2, 2, 0));
}

TEST_F(Render, ColoursOnTheStandardPathAreTheSixteenSgrColours) {
  put(0, 0, 'a', 0x1E);  // yellow on blue
  put(0, 1, 'b', 0x4A);  // light green on red
  put(0, 2, 'c', 0x4C);  // light red on red: only the foreground changes
  render();
  expectTerminalShowsAdapter();
  // In SGR's order: 11 bright yellow, 4 blue, 10 bright green, 1 red, 9 bright red.
  struct Case {
    int column;
    uint32_t foreground;
    uint32_t background;
  } cases[] = {{0, 11, 4}, {1, 10, 1}, {2, 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(terminal.cell(0, c.column).pen.foreground, indexedColour(c.foreground));
    EXPECT_EQ(terminal.cell(0, c.column).pen.background, indexedColour(c.background));
  }
}

TEST_F(Render, BrightBackgroundsWhileBlinkIsOffAndBlinkingWhileItIsOn) {
  state.blink = false;
  put(0, 0, 'a', 0x9F);
  render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.cell(0, 0).pen.background, indexedColour(12)) << "bright blue";
  EXPECT_FALSE(terminal.cell(0, 0).pen.blink);

  state.blink = true;
  std::string out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.cell(0, 0).pen.foreground, indexedColour(15));
  EXPECT_EQ(terminal.cell(0, 0).pen.background, indexedColour(4)) << "the same cell, now blue";
  EXPECT_TRUE(terminal.cell(0, 0).pen.blink) << "and blinking";
  EXPECT_EQ(writtenCells(), (Cells{{0, 0}}));
  EXPECT_LE(out.size(), diffBytes(1, 1, 1));
}

TEST_F(Render, TrueColourFollowsTheDacThroughTheAttributePalette) {
  caps.colours = ColourPath::trueColour;
  put(0, 0, 'a', 0x1E);
  put(7, 40, 'b', 0x17);
  render();
  expectTerminalShowsAdapter();
  // DAC entry 3Eh (yellow) 63,63,21 and entry 1 (blue) 0,0,42, widened as (v<<2)|(v>>4).
  EXPECT_EQ(terminal.cell(0, 0).pen.foreground, rgbColour(0xFFFF55));
  EXPECT_EQ(terminal.cell(0, 0).pen.background, rgbColour(0x0000AA));

  // A fade step on entry 1: every blue cell is written again in the new colour, and only those.
  state.dac.components[3 * 1 + 2] = 20;
  std::string out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.cell(0, 0).pen.background, rgbColour(0x000051));
  EXPECT_EQ(writtenCells(), (Cells{{0, 0}, {7, 40}}));
  EXPECT_LE(out.size(), diffBytes(2, 2, 2)) << "one pass over the screen";

  // Another attribute palette entry for colour 1 points at another DAC entry.
  state.attr.palette[1] = 0x04;  // red: 42,0,0
  render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.cell(0, 0).pen.background, rgbColour(0xAA0000));

  // The DAC of a colour nobody shows changes nothing on the screen.
  state.dac.components[3 * 0x3D] = 1;
  EXPECT_EQ(render(), "");
}

TEST_F(Render, TheStandardPathIgnoresTheDac) {
  render();
  for (uint8_t& component : state.dac.components) component = 0;
  EXPECT_EQ(render(), "");
  expectTerminalShowsAdapter();
}

TEST_F(Render, TheLinuxConsoleGetsItsPaletteProgrammedFromTheDac) {
  caps.colours = ColourPath::consolePalette;
  put(0, 0, 'a', 0x1E);
  put(0, 1, 'b', 0x07);
  render();
  expectTerminalShowsAdapter();
  // Every colour through the console's palette: colour 1 (blue) is the console's 4, 14 (yellow)
  // its 11.
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(terminal.consolePalette(static_cast<int>(adapterOrder(colour))),
              colourRgb(state, colour))
        << int{colour};
  }
  EXPECT_EQ(terminal.consolePalette(4), 0x0000AAu);
  EXPECT_EQ(terminal.consolePalette(11), 0xFFFF55u);

  // The entry, then the cells in that colour: not every console driver repaints them.
  state.dac.components[3 * 1 + 2] = 20;
  std::string out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.consolePalette(4), 0x000051u);
  EXPECT_EQ(writtenCells(), (Cells{{0, 0}}));
  EXPECT_LE(out.size(), sizeof "\x1b]P4000051" - 1 + diffBytes(1, 1, 1));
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
  expectTerminalShowsAdapter();
  state.attr.panning = 5;
  render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.rowText(0).substr(0, 9), "\u263A\u263B\u2665");  // characters 1, 2, 3
}

TEST_F(Render, TheCursorIsShownWhereTheBiosPutItAndHiddenByBitFive) {
  render();
  EXPECT_FALSE(terminal.cursorVisible());
  state.cursorStart = 0x0C;
  state.cursorRow = 3;
  state.cursorColumn = 7;
  std::string out = render();
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 3);
  EXPECT_EQ(terminal.cursorColumn(), 7);
  EXPECT_LE(out.size(), positionBytes + caps.showCursor.size());
  EXPECT_EQ(render(), "");

  state.cursorColumn = 8;
  out = render();
  EXPECT_EQ(terminal.cursorColumn(), 8);
  EXPECT_LE(out.size(), positionBytes);

  put(0, 0, 'Q', 0x07);
  out = render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(writtenCells(), (Cells{{0, 0}}));
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), 3) << "drawing moves the cursor; it goes back";
  EXPECT_EQ(terminal.cursorColumn(), 8);
  EXPECT_LE(out.size(), diffBytes(1, 2, 0));

  state.cursorStart = 0x2C;
  out = render();
  EXPECT_FALSE(terminal.cursorVisible());
  EXPECT_LE(out.size(), caps.hideCursor.size());
}

TEST_F(Render, ASmallTerminalGetsOneLineAndTheScreenComesBack) {
  render();
  auto expectOnlyLine = [this](const std::string& line) {
    EXPECT_EQ(terminal.rowText(0), line + std::string(terminal.columns() - line.size(), ' '));
    for (int row = 1; row < terminal.rows(); ++row) {
      EXPECT_EQ(terminal.rowText(row), std::string(terminal.columns(), ' ')) << row;
    }
    EXPECT_FALSE(terminal.cursorVisible());
  };
  render({20, 60});
  expectOnlyLine("Disk-Cram needs 80x25 or more; this terminal is 60x20.");
  EXPECT_EQ(render({20, 60}), "");
  render({20, 30});
  expectOnlyLine("Disk-Cram needs 80x25 or more;");  // cut to the width

  render({25, 80});
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.writtenCount(), screenRows * screenColumns) << "drawn whole";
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
  struct Case {
    int column;
    const char* glyph;
    bool lineDrawing;
  } cases[] = {{0, "q", true}, {1, "q", true},  {2, "e", false},
               {3, "+", false}, {4, "x", true}, {5, " ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(terminal.cell(0, c.column).glyph, c.glyph);
    EXPECT_EQ(terminal.cell(0, c.column).lineDrawing, c.lineDrawing);
  }
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
}

TEST_F(Render, Utf8GlyphsComeFromCodePage437) {
  put(0, 0, '\x01', 0x07);
  put(0, 1, '\xB0', 0x07);
  put(0, 2, '\0', 0x07);
  put(0, 3, '\x7F', 0x07);
  render();
  expectTerminalShowsAdapter();
  EXPECT_EQ(terminal.rowText(0).substr(0, 10), "\u263A\u2591 \u2302");  // ☺░ ⌂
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
