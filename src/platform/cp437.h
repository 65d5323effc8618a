#pragma once
// Code page 437 as UTF-8: how a character byte of screen memory is shown. 00h shows as a space,
// 01h-1Fh as their glyphs, 7Fh as the house.

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 text of one character byte, and its code point.
std::string_view cp437ToUtf8(uint8_t character);
char32_t cp437ToUnicode(uint8_t character);
// The CP437 byte of one Unicode code point, or -1 when code page 437 has none.
int unicodeToCp437(char32_t codePoint);

// A DOS name (bytes of code page 437) in UTF-8: bytes below 80h as they are, the others as
// their characters.
std::string dosNameInUtf8(std::string_view dosName);
// The byte that stands for a non-ASCII letter in a DOS name: the CP437 byte of its simple
// upper case (of itself where it has none, as for ß) where code page 437 holds that as a
// letter; -1 for any other character.
int dosLetterByte(char32_t codePoint);
