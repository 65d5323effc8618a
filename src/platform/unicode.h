#pragma once
// Host names are UTF-8, long names on a floppy UTF-16: both converted without loss. And names
// compared as FAT compares long names: letter by letter in upper case, in every alphabet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Nothing for a sequence that is not valid: overlong forms, surrogates in UTF-8, unpaired
// surrogates in UTF-16, code points past 10FFFFh.
std::optional<std::u16string> utf16Of(std::string_view utf8);
std::optional<std::string> utf8Of(std::u16string_view utf16);
bool isUtf8(std::string_view text);
// Only bytes below 80h.
bool isAscii(std::string_view text);
// The UTF-8 of one code point.
void appendUtf8(std::string& text, char32_t point);

// The Unicode simple case mappings: the code point itself where it has none (as for ß).
char32_t upperCaseOf(char32_t point);
char32_t lowerCaseOf(char32_t point);

// A UTF-8 name upper-cased character by character with the simple upper case, as FAT compares
// long names; bytes that are not part of valid UTF-8 are kept as they are. Names that are equal
// after it are the same name to FAT, mtools and Windows.
std::string upperCasedName(std::string_view utf8);
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// Walks a UTF-8 text one character at a time: each valid sequence as its code point, each
// byte of an invalid one on its own (as `invalidByte`, with `point` 0).
struct Utf8Step {
  char32_t point = 0;
  size_t length = 0;     // bytes taken
  bool invalidByte = false;
};
Utf8Step nextUtf8(std::string_view text, size_t at);
// The bytes of the sequence that `lead` starts (1 to 4); 0 for a byte that starts none.
size_t utf8Length(unsigned char lead);
