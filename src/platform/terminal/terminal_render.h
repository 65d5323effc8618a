#pragma once
// The terminal's picture of the emulated adapter, as bytes to write. Pure: it is given what the
// terminal shows now (ShownFrame) and the adapter's state, and appends the escape sequences and
// text that bring the terminal up to date, so that a frame which changes k cells costs O(k) bytes
// and an unchanged frame costs none.

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/terminal_caps.h"
#include "platform/video.h"

// What the renderer may use on this terminal.
struct TerminalCaps {
  ColourPath colours = ColourPath::standard;
  bool utf8 = true;  // glyphs as UTF-8; otherwise line drawing and ASCII stand-ins
  // Where UTF-8 is not available: terminfo smacs/rmacs and, per VT100 line-drawing letter, the
  // byte the terminal draws it with (acsc); 0 where it has none.
  std::string enterLineDrawing;
  std::string exitLineDrawing;
  std::array<char, 128> lineDrawingBytes{};
  std::string hideCursor = "\x1b[?25l";  // terminfo civis / cnorm
  std::string showCursor = "\x1b[?25h";
};

struct TerminalSize {
  int rows = screenRows;
  int columns = screenColumns;
  bool operator==(const TerminalSize&) const = default;
};

// One cell as the terminal shows it.
struct ShownCell {
  uint8_t character = 0;
  bool blink = false;
  // 0xRRGGBB on the 24-bit path; the colour number 0-15 on the others.
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool operator==(const ShownCell&) const = default;
};

// The colours and blinking the terminal writes with (its SGR state).
struct Pen {
  uint32_t foreground = 7;
  uint32_t background = 0;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

// What the terminal shows, as far as the renderer knows.
struct ShownFrame {
  bool valid = false;  // false: the screen is unknown; the next frame clears and draws it whole
  std::array<ShownCell, screenRows * screenColumns> cells{};
  // Console palette entries as programmed (colour number order, 0xRRGGBB).
  std::array<uint32_t, 16> consolePalette{};
  bool cursorVisible = false;
  bool cursorKnown = false;
  // The terminal's cursor position and pen after the bytes written so far.
  int row = 0;
  int column = 0;
  bool positionKnown = false;
  Pen pen;
  bool penKnown = false;
  bool lineDrawing = false;  // the alternate character set is selected
  // The too-small notice, and the size it was written for.
  bool notice = false;
  TerminalSize noticeSize;
};

// Appends to `out` what brings the terminal from `frame` to `state`, and updates `frame`.
void renderFrame(const VideoState& state, const TerminalCaps& caps, TerminalSize size,
                 ShownFrame& frame, std::string& out);

// The cell shown at screen row r, column c: taken from the CRTC start address and row width,
// shifted by the panning to the nearest character, coloured for the path.
ShownCell resolveCell(const VideoState& state, ColourPath path, int row, int column);
// An attribute colour (0-15) through the attribute palette and the DAC, as 0xRRGGBB.
uint32_t colourRgb(const VideoState& state, uint8_t colour);
// The SGR colour number (0 black, 1 red, 4 blue ...) of an IBM colour number (1 blue, 4 red ...).
uint8_t ansiColour(uint8_t colour);
// The one line shown where the terminal is smaller than the screen.
std::string smallTerminalNotice(TerminalSize size);
