#pragma once
// Writers of cells, texts and numbers into the colour text screen, in the colour roles of Options.

#include <cstdint>

// B800h:0000, set at start; 80x25 cells of character then attribute.
extern uint8_t* screenBuffer;

// The attribute of a cell written in foreground fg: colorBackground x 16 + fg, in 8 bits.
uint8_t cellAttribute(uint8_t fg);

void putChar(uint8_t character, int8_t row, int8_t column, uint8_t fg);
void putString(const char* text, int8_t row, int8_t column, uint8_t fg);
// `count` spaces in foreground colour 0: how a text is removed.
void putBlanks(int8_t row, int8_t column, int count);
void putInt(int16_t value, int8_t row, int8_t column, uint8_t fg);
void putLong(int32_t value, int8_t row, int8_t column, uint8_t fg);
void putPercent(float value, int8_t row, int8_t column, uint8_t fg);
void hideCursor();
void showCursor();
void drawFieldMarker(uint8_t selection, int8_t row, int8_t column, uint8_t erase);
