#pragma once
// Case in DOS names: only the ASCII letters have one; every other byte stays as it is. Long
// names compare in every alphabet (platform/unicode.h).

#include <string>
#include <string_view>

constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}
