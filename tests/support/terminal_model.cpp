/*
 * A small terminal that consumes the program's output and keeps the resulting screen, so tests can
 * check what a user would see. feed takes one byte at a time through a state machine: plain
 * characters go to print, while escape sequences collect parameters until their last byte and then
 * move the cursor, erase, or change the pen. State lasts between calls, so a sequence may be split
 * over several feeds. Anything the model does not know is a test failure, not something it skips
 * silently.
 */
#include "support/terminal_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

// Visible escapes and control bytes, for the messages of a failing test.
std::string visible(std::string_view bytes) {
  // ESC becomes "\e" and other bytes outside printable ASCII become hex, so a tab shows as "\x09".
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      text += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// The numbers of a parameter string "1;2;;3": empty ones are 0.
std::vector<uint32_t> numbers(const std::string& parameters) {
  std::vector<uint32_t> values;
  uint32_t value = 0;
  for (char c : parameters) {
    if (c == ';') {
      values.push_back(value);
      value = 0;
    } else {
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  // The last number has no semicolon after it. This push also makes an empty string yield a single
  // 0, so callers can read the first value without checking.
  values.push_back(value);
  return values;
}

int hexDigit(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

}  // namespace

ModelColour indexedColour(uint32_t index) { return {ModelColour::Kind::indexed, index}; }

ModelColour rgbColour(uint32_t rgb) { return {ModelColour::Kind::rgb, rgb}; }

TerminalModel::TerminalModel(int rows, int columns)
    : rowCount(rows),
      columnCount(columns),
      cells(static_cast<size_t>(rows * columns)),
      writes(static_cast<size_t>(rows * columns)) {}

void TerminalModel::resize(int rows, int columns) {
  // The new grid starts blank and receives the part both sizes share, from the top left. Going
  // from 80 to 40 columns, the cell at old index r * 80 + c moves to r * 40 + c.
  std::vector<ModelCell> resized(static_cast<size_t>(rows * columns));
  for (int r = 0; r < std::min(rows, rowCount); ++r) {
    for (int c = 0; c < std::min(columns, columnCount); ++c) {
      resized[static_cast<size_t>(r * columns + c)] = at(r, c);
    }
  }
  // The old grid and its sizes are replaced after the copy, because at() computes its index from
  // the old column count.
  cells = std::move(resized);
  // Write marks do not survive a resize; all cells count as unwritten afterwards.
  writes.assign(static_cast<size_t>(rows * columns), false);
  rowCount = rows;
  columnCount = columns;
  // A cursor outside the smaller screen is pulled to its last row or column.
  row = std::min(row, rows - 1);
  column = std::min(column, columns - 1);
  wrapPending = false;
}

const ModelCell& TerminalModel::cell(int atRow, int atColumn) const {
  // There is no range check: a column past the end would read a cell of the next row.
  return cells[static_cast<size_t>(atRow * columnCount + atColumn)];
}

ModelCell& TerminalModel::at(int atRow, int atColumn) {
  return cells[static_cast<size_t>(atRow * columnCount + atColumn)];
}

std::string TerminalModel::rowText(int atRow) const {
  std::string text;
  for (int c = 0; c < columnCount; ++c) text += cell(atRow, c).glyph;
  return text;
}

bool TerminalModel::written(int atRow, int atColumn) const {
  return writes[static_cast<size_t>(atRow * columnCount + atColumn)];
}

int TerminalModel::writtenCount() const {
  return static_cast<int>(std::count(writes.begin(), writes.end(), true));
}

void TerminalModel::forgetWrites() { writes.assign(writes.size(), false); }

void TerminalModel::fail(const std::string& what) {
  ADD_FAILURE() << "the terminal does not know " << what << ": " << visible(sequence);
  // Back to ground, so the bytes after an unknown sequence are read as ordinary output and the
  // test goes on to its other checks.
  state = State::ground;
}

void TerminalModel::feed(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    sequence += static_cast<char>(byte);
    switch (state) {
      case State::ground:
        // Starts the record over at each byte read in the ground state, so a failure message shows
        // the current sequence from its first byte.
        sequence = std::string(1, static_cast<char>(byte));
        groundByte(byte);
        break;
      case State::utf8:
        // Continuation bytes have the form 10xxxxxx. A byte that breaks the character is dropped
        // with it and not read again as a new one.
        if ((byte & 0xC0) != 0x80) {
          fail("a broken UTF-8 character");
          break;
        }
        glyph += static_cast<char>(byte);
        // For E2 86 90, the left arrow, the first byte sets the count to 2, and the arrow is
        // printed as one glyph when 90 arrives.
        if (--glyphBytesLeft == 0) {
          state = State::ground;
          print(glyph);
        }
        break;
      case State::escape:
        escapeByte(byte);
        break;
      case State::charset:
        state = State::ground;
        // '0' selects line drawing and 'B' plain ASCII.
        if (byte == '0' || byte == 'B') {
          g0LineDrawing = byte == '0';
        } else {
          fail("this character set");
        }
        break;
      case State::csi:
        csiByte(byte);
        break;
      case State::osc:
        if (byte == 'P') {
          state = State::oscPalette;
          parameters.clear();
        } else {
          fail("this operating system command");
        }
        break;
      case State::oscPalette:
        // ESC ] P, the entry as one hex digit, then RRGGBB: the Linux console's palette.
        if (hexDigit(byte) < 0) {
          fail("a palette entry");
          break;
        }
        parameters += static_cast<char>(byte);
        // The sequence has no terminator, so its length ends it. "1FF8000" sets entry 1 to
        // FF8000h.
        if (parameters.size() == 7) {
          uint32_t rgb = 0;
          for (size_t i = 1; i < 7; ++i) {
            rgb = rgb << 4 | static_cast<uint32_t>(hexDigit(static_cast<uint8_t>(parameters[i])));
          }
          palette[hexDigit(static_cast<uint8_t>(parameters[0]))] = rgb;
          state = State::ground;
        }
        break;
    }
  }
}

void TerminalModel::groundByte(uint8_t byte) {
  switch (byte) {
    case 0x1B:
      state = State::escape;
      return;
    case 0x0E:
      shiftedOut = true;
      return;
    case 0x0F:
      shiftedOut = false;
      return;
    case '\r':
      moveTo(row, 0);
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      moveTo(row, std::max(column - 1, 0));
      return;
    default:
      break;
  }
  // Tab and bell end up here too, since neither has a case above.
  if (byte < 0x20 || byte == 0x7F) {
    fail("this control character");
    return;
  }
  if (byte < 0x80) {
    print(std::string(1, static_cast<char>(byte)));
    return;
  }
  // Counts the bytes still to come after a lead byte. C0h and C1h could only begin overlong forms
  // and F5h upwards lies beyond Unicode, so they give 0, as does a stray continuation byte.
  glyphBytesLeft = byte >= 0xC2 && byte <= 0xDF ? 1 : byte >= 0xE0 && byte <= 0xEF ? 2
                   : byte >= 0xF0 && byte <= 0xF4                                   ? 3
                                                                                    : 0;
  if (glyphBytesLeft == 0) {
    fail("a byte that begins no UTF-8 character");
    return;
  }
  glyph = std::string(1, static_cast<char>(byte));
  state = State::utf8;
}

void TerminalModel::escapeByte(uint8_t byte) {
  switch (byte) {
    case '[':
      state = State::csi;
      // Cleared here, or the numbers of the sequence before would run into this one.
      parameters.clear();
      return;
    case ']':
      state = State::osc;
      return;
    case '(':
      state = State::charset;
      return;
    default:
      fail("this escape");
  }
}

void TerminalModel::csiByte(uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
    parameters += static_cast<char>(byte);
    return;
  }
  // Set before the call because any byte that is no parameter ends the sequence, known or not.
  state = State::ground;
  controlSequence(byte);
}

void TerminalModel::controlSequence(uint8_t final) {
  if (!parameters.empty() && parameters[0] == '?') {
    // Showing and hiding the cursor is the single private mode accepted; the string must match
    // exactly, so "?25;1" fails.
    if (parameters == "?25" && (final == 'h' || final == 'l')) {
      cursorShown = final == 'h';
    } else {
      fail("this mode");
    }
    return;
  }
  std::vector<uint32_t> values = numbers(parameters);
  int first = static_cast<int>(values[0]);
  int count = std::max(first, 1);  // a move of 0 moves by one
  switch (final) {
    case 'H':
    case 'f': {
      // Positions count from 1 and a missing or zero number means 1. On 25 rows of 80, ESC [ 30 ;
      // 5 H is held to row 24, column 4, counted from 0.
      int toRow = std::max(first, 1);
      int toColumn = values.size() > 1 ? std::max(static_cast<int>(values[1]), 1) : 1;
      moveTo(std::min(toRow, rowCount) - 1, std::min(toColumn, columnCount) - 1);
      return;
    }
    case 'A':
      // Cursor moves stop at the edges and never scroll; that is left to lineFeed.
      moveTo(std::max(row - count, 0), column);
      return;
    case 'B':
      moveTo(std::min(row + count, rowCount - 1), column);
      return;
    case 'C':
      moveTo(row, std::min(column + count, columnCount - 1));
      return;
    case 'D':
      moveTo(row, std::max(column - count, 0));
      return;
    case 'G':
      moveTo(row, std::min(count, columnCount) - 1);
      return;
    case 'd':
      moveTo(std::min(count, rowCount) - 1, column);
      return;
    case 'J': {
      int here = row * columnCount + column;
      int end = rowCount * columnCount;
      if (first == 0) erase(here, end);
      // The end passed to erase is exclusive, so the + 1 takes in the cell under the cursor.
      if (first == 1) erase(0, here + 1);
      if (first == 2) erase(0, end);
      if (first > 2) fail("this erase");
      return;
    }
    case 'K': {
      int start = row * columnCount;
      int here = start + column;
      if (first == 0) erase(here, start + columnCount);
      if (first == 1) erase(start, here + 1);
      if (first == 2) erase(start, start + columnCount);
      if (first > 2) fail("this erase");
      return;
    }
    case 'm':
      selectGraphics();
      return;
    default:
      fail("this control sequence");
  }
}

void TerminalModel::selectGraphics() {
  std::vector<uint32_t> values = numbers(parameters);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t value = values[i];
    // ESC [ m without numbers arrives here as a single 0 and so resets the pen.
    if (value == 0) {
      pen = ModelPen{};
    } else if (value == 1) {
      pen.bold = true;
    } else if (value == 22) {
      pen.bold = false;
    } else if (value == 5) {
      pen.blink = true;
    } else if (value == 25) {
      pen.blink = false;
    } else if (value >= 30 && value <= 37) {
      pen.foreground = indexedColour(value - 30);
    } else if (value >= 90 && value <= 97) {
      // The bright colours follow the eight normal ones: 91 becomes index 9.
      pen.foreground = indexedColour(value - 90 + 8);
    } else if (value == 39) {
      pen.foreground = ModelColour{};
    } else if (value >= 40 && value <= 47) {
      pen.background = indexedColour(value - 40);
    } else if (value >= 100 && value <= 107) {
      pen.background = indexedColour(value - 100 + 8);
    } else if (value == 49) {
      pen.background = ModelColour{};
    } else if ((value == 38 || value == 48) && i + 1 < values.size()) {
      ModelColour& colour = value == 38 ? pen.foreground : pen.background;
      if (values[i + 1] == 5 && i + 2 < values.size() && values[i + 2] < 256) {
        colour = indexedColour(values[i + 2]);
        // Skips the values just used, and the loop's own step moves past the last of them. In
        // "38;5;9;1" the index goes from 0 to 2 and then 3, where 1 turns on bold.
        i += 2;
      } else if (values[i + 1] == 2 && i + 4 < values.size() && values[i + 2] < 256 &&
                 values[i + 3] < 256 && values[i + 4] < 256) {
        // "38;2;255;128;0" packs to FF8000h.
        colour = rgbColour(values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4]);
        i += 4;
      } else {
        // Values in front of the unknown one have already changed the pen; those after it are
        // ignored.
        fail("this extended colour");
        return;
      }
    } else {
      fail("this graphic rendition");
      return;
    }
  }
}

void TerminalModel::print(const std::string& text) {
  // The wrap left over from a full row happens now. On 80 columns the 80th character stays on its
  // row and the 81st opens the next, so filling the bottom right cell does not scroll by itself.
  if (wrapPending) {
    wrapPending = false;
    column = 0;
    lineFeed();
  }
  ModelCell& target = at(row, column);
  target.glyph = text;
  // The glyph keeps the byte that was sent; this flag tells a test that the terminal would draw it
  // as a line character.
  target.lineDrawing = shiftedOut || g0LineDrawing;
  target.pen = pen;
  // Marked even when the cell already held the same text, so tests can tell a redraw from an
  // untouched cell.
  writes[static_cast<size_t>(row * columnCount + column)] = true;
  if (column + 1 < columnCount) {
    ++column;
  } else {
    wrapPending = true;  // the cursor stays in the last column until the next character
  }
}

// Erased cells are blanks in the pen's background, as terminals erase.
ModelCell TerminalModel::blank() const {
  ModelCell cell;
  // Bold, blink and the foreground are not taken over from the pen.
  cell.pen.background = pen.background;
  return cell;
}

void TerminalModel::erase(int fromCell, int toCell) {
  // Erasing leaves the write marks as they are; printing is what sets them.
  for (int i = fromCell; i < toCell; ++i) cells[static_cast<size_t>(i)] = blank();
  wrapPending = false;
}

// Down one row; from the bottom row the screen scrolls up by one.
void TerminalModel::lineFeed() {
  wrapPending = false;
  if (row + 1 < rowCount) {
    ++row;
    return;
  }
  // The width is signed because it is used in iterator arithmetic.
  auto width = static_cast<std::ptrdiff_t>(columnCount);
  // Moving towards the front is sound although the ranges overlap, since each row is read before
  // it is overwritten.
  std::move(cells.begin() + width, cells.end(), cells.begin());
  std::fill(cells.end() - width, cells.end(), blank());
  // The marks scroll with their cells, so a written cell still counts as written one row higher.
  std::move(writes.begin() + width, writes.end(), writes.begin());
  std::fill(writes.end() - width, writes.end(), false);
}

void TerminalModel::moveTo(int toRow, int toColumn) {
  row = toRow;
  column = toColumn;
  // An explicit move cancels a pending wrap, so the next character lands exactly here. The target
  // must already be inside the screen.
  wrapPending = false;
}
