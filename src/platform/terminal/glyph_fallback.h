#pragma once
// How a character byte is shown where the terminal cannot take UTF-8: a VT100 line-drawing
// character where the terminal has one for it, else a plain ASCII stand-in. Never a byte that
// the terminal would show as something else.

#include <cstdint>

struct FallbackGlyph {
  char ascii = ' ';        // printable ASCII
  char lineDrawing = ' ';  // the VT100 alternate-character-set letter (terminfo acsc), ' ' for none
};

FallbackGlyph fallbackGlyph(uint8_t character);
