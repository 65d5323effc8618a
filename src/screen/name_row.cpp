/*
 * Shows a host name on its row in three steps: blank the row, turn the UTF-8 into one CP437 byte
 * per character, then write the cells that fit.
 */
#include "screen/name_row.h"

#include <cstdint>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "screen/screen.h"
#include "settings/options.h"

namespace {

constexpr int8_t nameRow = 22;
constexpr int8_t firstColumn = 1;
constexpr int rowCells = 78;

// The CP437 byte of each character of the name; '?' where there is none (control characters
// and bytes that are no UTF-8 included).
std::vector<uint8_t> cellsOf(std::string_view name) {
  std::vector<uint8_t> cells;
  for (size_t at = 0; at < name.size();) {
    Utf8Step step = nextUtf8(name, at);
    bool control = step.point < 0x20 || step.point == 0x7F;
    int byte = step.invalidByte || control ? -1 : unicodeToCp437(step.point);
    cells.push_back(byte < 0 ? static_cast<uint8_t>('?') : static_cast<uint8_t>(byte));
    // The loop ends only if step.length is at least 1, for invalid bytes too.
    at += step.length;
  }
  return cells;
}

}  // namespace

void showNameRow(std::string_view hostName) {
  putBlanks(nameRow, firstColumn, rowCells);
  std::vector<uint8_t> cells = cellsOf(hostName);
  size_t first = 0;
  if (cells.size() > rowCells) {
    // Three cells go to the dots: of 80 cells, first = 80 - 75 = 5 are dropped, and the last 75
    // fill columns 4 to 78.
    first = cells.size() - (rowCells - 3);
    putString("...", nameRow, firstColumn, options.colorText);
  }
  int8_t column = static_cast<int8_t>(firstColumn + (first == 0 ? 0 : 3));
  for (size_t cell = first; cell < cells.size(); ++cell) {
    putChar(cells[cell], nameRow, column++, options.colorText);
  }
}
