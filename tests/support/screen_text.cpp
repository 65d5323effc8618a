/*
 * Reads characters and attributes straight from the emulated adapter's text memory, with no bounds
 * check on row or column.
 */
#include "support/screen_text.h"

#include "platform/cp437.h"
#include "platform/video.h"

namespace {

// Each cell is a character byte followed by its attribute: row 1, column 2 is cell 82, so its
// character is at 164 and its attribute at 165.
size_t cellOffset(int row, int column) { return static_cast<size_t>(row * 80 + column) * 2; }

}  // namespace

std::string rowText(int row, int first, int count) {
  std::string text;
  for (int column = first; column < first + count; ++column) {
    text += cp437ToUtf8(videoState().text[cellOffset(row, column)]);
  }
  return text;
}

std::string rowText(int row) { return rowText(row, 0, 80); }

uint8_t cellChar(int row, int column) { return videoState().text[cellOffset(row, column)]; }

uint8_t cellAttr(int row, int column) { return videoState().text[cellOffset(row, column) + 1]; }

std::string screenDump() {
  std::string dump;
  for (int row = 0; row < 25; ++row) dump += rowText(row) + "\n";
  return dump;
}
