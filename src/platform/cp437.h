#pragma once
// Code page 437 as UTF-8: how a character byte of screen memory is shown. 00h shows as a space,
// 01h-1Fh as their glyphs, 7Fh as the house.

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 text of one character byte.
std::string_view cp437ToUtf8(uint8_t character);
// The CP437 byte of one Unicode code point, or -1 when code page 437 has none.
int unicodeToCp437(char32_t codePoint);
