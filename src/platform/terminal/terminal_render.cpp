/*
 * Turns the adapter's text memory into terminal bytes by comparing it with a record of what the
 * terminal already shows. A terminal that is too small gets a one-line notice; otherwise the cells
 * are resolved through the scan registers and colours, and one that differs from the record goes
 * through cursor move, pen change and glyph. These helpers share the ShownFrame: they append just
 * the difference and update the record at once, before the bytes are written anywhere. So the
 * output must reach the terminal complete and in order, or the record no longer matches the
 * screen.
 */
#include "platform/terminal/terminal_render.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"
#include "platform/terminal/glyph_fallback.h"

namespace {

constexpr uint32_t textCells = textMemoryBytes / 2;

void appendNumber(std::string& out, uint32_t value) {
  // Ten digits hold the largest value, 4294967295, so to_chars cannot run out of room and its
  // error is not looked at.
  char digits[10];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendHex(std::string& out, uint32_t value, int digits) {
  constexpr char hex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// Cursor movement: nothing when the cursor is there already, a forward move along the row,
// else an absolute position.
void moveTo(ShownFrame& frame, std::string& out, int row, int column) {
  if (frame.positionKnown && frame.row == row && frame.column == column) return;
  out += "\x1b[";
  if (frame.positionKnown && frame.row == row && column > frame.column) {
    // A count of one is the default and is left out: from column 4, column 5 takes "C" and column
    // 9 takes "5C".
    if (column - frame.column > 1) appendNumber(out, static_cast<uint32_t>(column - frame.column));
    out += 'C';
  } else {
    // Positions count from 1 on the wire, so row 2, column 0 becomes "3;1H"; the top left corner
    // is the default and needs no numbers.
    if (row != 0 || column != 0) {
      appendNumber(out, static_cast<uint32_t>(row + 1));
      out += ';';
      appendNumber(out, static_cast<uint32_t>(column + 1));
    }
    out += 'H';
  }
  frame.row = row;
  frame.column = column;
  frame.positionKnown = true;
}

// Appends the SGR that turns the frame's pen into `want`, with only the parts that change; after
// an unknown pen, from a reset.
void setPen(ShownFrame& frame, ColourPath path, const Pen& want, std::string& out) {
  if (frame.penKnown && frame.pen == want) return;
  bool reset = !frame.penKnown;
  // A reference, not a copy: frame.pen must keep its old value until the comparisons below are
  // done.
  const Pen& was = frame.pen;
  size_t start = out.size();
  out += "\x1b[";
  bool first = true;
  auto parameter = [&](std::string_view text) {
    if (!first) out += ';';
    first = false;
    out += text;
  };
  auto number = [&](uint32_t value) {
    if (!first) out += ';';
    first = false;
    appendNumber(out, value);
  };
  auto rgb = [&](std::string_view lead, uint32_t colour) {
    parameter(lead);
    for (int shift = 16; shift >= 0; shift -= 8) {
      out += ';';
      appendNumber(out, (colour >> shift) & 0xFF);
    }
  };
  // A flag that SGR turns on with `on` and off with `off`.
  auto flag = [&](bool wanted, bool had, std::string_view on, std::string_view off) {
    // After a reset the flag is off already, so only turning it on needs a parameter.
    if (reset ? wanted : wanted != had) parameter(wanted ? on : off);
  };
  if (reset) parameter("0");
  uint8_t fg = static_cast<uint8_t>(want.foreground & 0xF);
  uint8_t bg = static_cast<uint8_t>(want.background & 0xF);
  switch (path) {
    case ColourPath::trueColour:
      if (reset || want.foreground != was.foreground) rgb("38;2", want.foreground);
      if (reset || want.background != was.background) rgb("48;2", want.background);
      flag(want.blink, was.blink, "5", "25");
      break;
    case ColourPath::standard:
      if (reset || want.foreground != was.foreground) {
        // Bright colours have their own range: colour 12 has bit 3 set and 4 in the low bits,
        // which maps to 1, giving 91.
        number((fg & 8 ? 90u : 30u) + ansiColour(fg & 7));
      }
      if (reset || want.background != was.background) {
        number((bg & 8 ? 100u : 40u) + ansiColour(bg & 7));
      }
      flag(want.blink, was.blink, "5", "25");
      break;
    case ColourPath::consolePalette:
      // The Linux console has eight SGR colours: bold brightens the foreground and blink the
      // background (the framebuffer console does not blink).
      if (reset || (fg & 7) != (was.foreground & 7)) number(30u + ansiColour(fg & 7));
      flag((fg & 8) != 0, (was.foreground & 8) != 0, "1", "22");
      if (reset || (bg & 7) != (was.background & 7)) number(40u + ansiColour(bg & 7));
      // Bright background and blinking share one attribute here, so going from one to the other
      // changes nothing.
      flag((bg & 8) != 0 || want.blink, (was.background & 8) != 0 || was.blink, "5", "25");
      break;
    case ColourPath::monochrome:
      flag(want.blink, was.blink, "5", "25");
      break;
  }
  // No parameter was added, as when a bright background becomes a blinking one on the console
  // path. The opening bytes are taken back, since an empty SGR would act as a reset.
  if (first) {
    out.resize(start);  // the change is not one this terminal shows
  } else {
    out += 'm';
  }
  frame.pen = want;
  frame.penKnown = true;
}

void setLineDrawing(ShownFrame& frame, const TerminalCaps& caps, bool on, std::string& out) {
  if (frame.lineDrawing == on) return;
  out += on ? caps.enterLineDrawing : caps.exitLineDrawing;
  frame.lineDrawing = on;
}

void putGlyph(ShownFrame& frame, const TerminalCaps& caps, TerminalSize size, uint8_t character,
              std::string& out) {
  if (caps.utf8) {
    out += cp437ToUtf8(character);
  } else {
    FallbackGlyph glyph = fallbackGlyph(character);
    char drawn = glyph.lineDrawing == ' ' || caps.enterLineDrawing.empty()
                     ? '\0'
                     : caps.lineDrawingBytes[static_cast<unsigned char>(glyph.lineDrawing) & 0x7F];
    // The character set must be switched before the byte goes out, because the same byte draws a
    // letter in one set and a line in the other.
    setLineDrawing(frame, caps, drawn != '\0', out);
    out += drawn != '\0' ? drawn : glyph.ascii;
  }
  // In the last column the cursor stays put (or waits to wrap): its place is no longer known.
  if (++frame.column >= size.columns) frame.positionKnown = false;
}

void forgetTerminalState(ShownFrame& frame, const TerminalCaps& caps, std::string& out) {
  // The reset comes before the clear because many terminals erase with the current background
  // colour.
  out += "\x1b[0m";
  if (!caps.utf8 && !caps.exitLineDrawing.empty()) out += caps.exitLineDrawing;
  frame.lineDrawing = false;
  // The terminal's default colours match no Pen value, so the pen counts as unknown although it
  // was just reset.
  frame.penKnown = false;
  out += "\x1b[H\x1b[2J";
  frame.row = 0;
  frame.column = 0;
  frame.positionKnown = true;
}

void renderNotice(const TerminalCaps& caps, TerminalSize size, ShownFrame& frame,
                  std::string& out) {
  if (frame.notice && frame.noticeSize == size) return;
  forgetTerminalState(frame, caps, out);
  std::string text = smallTerminalNotice(size);
  // The text is ASCII, so bytes equal columns, and cutting it to the width keeps it on one row.
  size_t room = static_cast<size_t>(std::max(size.columns, 0));
  if (text.size() > room) text.resize(room);
  out += text;
  frame.positionKnown = false;
  out += caps.hideCursor;
  frame.cursorVisible = false;
  frame.cursorKnown = true;
  frame.notice = true;
  frame.noticeSize = size;
  // The clear wiped the cells the record describes, so the next full-size frame must start over.
  frame.valid = false;
}

}  // namespace

uint8_t ansiColour(uint8_t colour) {
  // Swaps bits 0 and 2 and keeps the rest: 1 becomes 4, 6 becomes 3, 14 becomes 11. Applying it
  // twice gives the number back.
  return static_cast<uint8_t>((colour & 8) | ((colour & 1) << 2) | (colour & 2) |
                              ((colour & 4) >> 2));
}

uint32_t colourRgb(const VideoState& state, uint8_t colour) {
  size_t entry = state.attr.palette[colour & 0xF] & 0x3Fu;
  auto widen = [&](size_t component) {
    uint32_t value = state.dac.components[entry * 3 + component] & 0x3Fu;
    // Repeating the top bits at the bottom stretches 6 bits over the full 8-bit range: 63 becomes
    // 255 and 42 becomes 170, where a plain shift would stop at 252.
    return (value << 2) | (value >> 4);
  };
  return (widen(0) << 16) | (widen(1) << 8) | widen(2);
}

ShownCell resolveCell(const VideoState& state, ColourPath path, int row, int column) {
  uint32_t start = (uint32_t{state.crtc.startHigh} << 8) | state.crtc.startLow;
  // The offset register counts in pairs of cells: 0x28 makes a row of 80.
  uint32_t rowWidth = uint32_t{state.crtc.offset} * 2;
  // In 9-dot text, panning 0-7 moves the picture left by 1-8 pixels and 8 by none; five pixels
  // or more are nearer a whole character than none.
  uint32_t panned = state.attr.panning >= 4 && state.attr.panning <= 7 ? 1 : 0;
  // The address wraps at the end of text memory: with its 16384 cells, start 16380 and column 10
  // show cell 6.
  uint32_t cell =
      (start + static_cast<uint32_t>(row) * rowWidth + static_cast<uint32_t>(column) + panned) %
      textCells;
  uint8_t attribute = state.text[cell * 2 + 1];
  ShownCell shown;
  shown.character = state.text[cell * 2];
  uint8_t foreground = attribute & 0xF;
  uint8_t background = attribute >> 4;
  // Bit 7 of the attribute is blink or background brightness. 0x9F is a blinking cell on
  // background 1 with blink on, and a steady one on background 9 with it off.
  if (state.blink) {
    shown.blink = (background & 8) != 0;
    background &= 7;
  }
  switch (path) {
    case ColourPath::trueColour:
      shown.foreground = colourRgb(state, foreground);
      shown.background = colourRgb(state, background);
      break;
    case ColourPath::consolePalette:
    case ColourPath::standard:
      shown.foreground = foreground;
      shown.background = background;
      break;
    // Both colours stay 0, so cells that differ only in colour compare equal and are not redrawn.
    case ColourPath::monochrome:
      break;
  }
  return shown;
}

std::string smallTerminalNotice(TerminalSize size) {
  std::string text = "Disk-Cram needs 80x25 or more; this terminal is ";
  // Clamped before the cast, which would turn -1 into 4294967295.
  appendNumber(text, static_cast<uint32_t>(std::max(size.columns, 0)));
  text += 'x';
  appendNumber(text, static_cast<uint32_t>(std::max(size.rows, 0)));
  text += '.';
  return text;
}

void renderFrame(const VideoState& state, const TerminalCaps& caps, TerminalSize size,
                 ShownFrame& frame, std::string& out) {
  if (size.rows < screenRows || size.columns < screenColumns) {
    renderNotice(caps, size, frame, out);
    return;
  }
  if (frame.notice) {
    frame.notice = false;
    frame.valid = false;
  }
  bool full = !frame.valid;
  if (full) {
    forgetTerminalState(frame, caps, out);
    // Makes the end of this frame send the show or hide sequence whatever the record says.
    frame.cursorKnown = false;
  }

  // The Linux console shows the DAC through its own palette; cells in a colour whose entry
  // changed are written again, since not every console driver repaints them.
  uint32_t repaint = 0;
  if (caps.colours == ColourPath::consolePalette) {
    for (uint8_t colour = 0; colour < 16; ++colour) {
      uint32_t rgb = colourRgb(state, colour);
      if (!full && rgb == frame.consolePalette[colour]) continue;
      out += "\x1b]P";
      appendHex(out, ansiColour(colour), 1);
      // The sequence has no terminator, so the digit count is fixed: colour 4 at 0xAA0000 is sent
      // as "1aa0000".
      appendHex(out, rgb, 6);
      frame.consolePalette[colour] = rgb;
      repaint |= 1u << colour;
    }
  }

  for (int row = 0; row < screenRows; ++row) {
    for (int column = 0; column < screenColumns; ++column) {
      ShownCell cell = resolveCell(state, caps.colours, row, column);
      ShownCell& shown = frame.cells[static_cast<size_t>(row * screenColumns + column)];
      // The path is tested first because the shifts need colour numbers 0-15; a 24-bit colour
      // would be far too large a shift count.
      bool recoloured = caps.colours == ColourPath::consolePalette &&
                        ((repaint >> cell.foreground) & 1 || (repaint >> cell.background) & 1);
      if (!full && cell == shown && !recoloured) continue;
      moveTo(frame, out, row, column);
      setPen(frame, caps.colours, Pen{cell.foreground, cell.background, cell.blink}, out);
      putGlyph(frame, caps, size, cell.character, out);
      shown = cell;
    }
  }

  bool cursorShown =
      !cursorHidden(state) && state.cursorRow < screenRows && state.cursorColumn < screenColumns;
  if (cursorShown) {
    // Drawing cells drags the cursor along, so it is put back only after the last one.
    moveTo(frame, out, state.cursorRow, state.cursorColumn);
    if (!frame.cursorKnown || !frame.cursorVisible) out += caps.showCursor;
  } else if (!frame.cursorKnown || frame.cursorVisible) {
    out += caps.hideCursor;
  }
  frame.cursorVisible = cursorShown;
  frame.cursorKnown = true;
  frame.valid = true;
}
