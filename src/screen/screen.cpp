/*
 * Turns row and column into a cell number, row x 80 + column, and stores character and attribute
 * straight into screenBuffer, which must point at text memory before the first write. The number
 * writers format into a local buffer and go through putString; blanks and markers go through
 * putChar. Cells outside the 2000 of the screen are dropped, but a column past 79 runs on into the
 * next row.
 */
#include "screen/screen.h"

#include <cstdio>

#include "settings/options.h"
#include "platform/video.h"

uint8_t* screenBuffer = nullptr;

uint8_t cellAttribute(uint8_t fg) {
  return static_cast<uint8_t>(options.colorBackground * 16 + fg);
}

void putChar(uint8_t character, int8_t row, int8_t column, uint8_t fg) {
  int cell = row * screenColumns + column;
  if (cell < 0 || cell >= screenCells) return;
  screenBuffer[cell * 2] = character;
  screenBuffer[cell * 2 + 1] = cellAttribute(fg);
}

// Texts that would run past the last cell stop there.
void putString(const char* text, int8_t row, int8_t column, uint8_t fg) {
  int cell = row * screenColumns + column;
  uint8_t attribute = cellAttribute(fg);
  for (; *text != '\0' && cell < screenCells; ++text, ++cell) {
    // A text that starts before cell 0 loses only its front: from cell -2, "ABCD" shows C and D in
    // cells 0 and 1.
    if (cell < 0) continue;
    screenBuffer[cell * 2] = static_cast<uint8_t>(*text);
    screenBuffer[cell * 2 + 1] = attribute;
  }
}

void putBlanks(int8_t row, int8_t column, int count) {
  for (int i = 0; i < count; ++i) putChar(' ', row, static_cast<int8_t>(column + i), 0);
}

void putInt(int16_t value, int8_t row, int8_t column, uint8_t fg) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", value);
  putString(text, row, column, fg);
}

void putLong(int32_t value, int8_t row, int8_t column, uint8_t fg) {
  char text[12];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  putString(text, row, column, fg);
}

void putPercent(float value, int8_t row, int8_t column, uint8_t fg) {
  int whole = static_cast<int>(value);
  // Both parts are cut, not rounded: 99.999 shows as 99.99%, so a value below 100 never reads as
  // 100.00%.
  int hundredths = static_cast<int>((value - static_cast<float>(whole)) * 100.0f);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d%%", whole, hundredths);
  putString(text, row, column, fg);
}

void hideCursor() { biosSetCursorShape(0x20, 0x00); }

void showCursor() { biosSetCursorShape(0x0C, 0x0D); }

// A mark in colorBackground blends into its own background: selection 0 shows the upper mark,
// another value the lower one, and erase 1 neither.
void drawFieldMarker(uint8_t selection, int8_t row, int8_t column, uint8_t erase) {
  uint8_t first = options.colorFrame;
  uint8_t second = options.colorBackground;
  if (erase == 1) {
    first = options.colorBackground;
  } else if (selection != 0) {
    first = options.colorBackground;
    second = options.colorFrame;
  }
  putChar(0x11, row, column, first);
  putChar(0x11, static_cast<int8_t>(row + 1), column, second);
}
