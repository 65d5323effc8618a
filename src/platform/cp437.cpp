/*
 * Translates between code page 437 bytes, UTF-8 and Unicode code points, all from one glyph table.
 * cp437ToUnicode decodes that table on its first call, and unicodeToCp437 inverts the result on
 * its own first need of it, so a changed glyph changes both directions. dosLetterByte builds on
 * the inverse to find the byte of a letter in a DOS name.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

#include "platform/unicode.h"

namespace {

// The index is the byte, so the order must stay. Each entry must be a single character, because
// only its first code point is decoded.
constexpr std::array<std::string_view, 256> glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",
    "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// The bytes of 80h and up that code page 437 gives letters: accented Latin ones, the Greek
// ones, ß, the ordinal indicators and the superscript n.
bool isLetterByte(int byte) {
  // The gaps are signs: 9Bh to 9Eh are currency, ECh is infinity. The -1 of a failed lookup lies
  // in no range and gives false.
  return (byte >= 0x80 && byte <= 0x9A) || byte == 0x9F || (byte >= 0xA0 && byte <= 0xA7) ||
         (byte >= 0xE0 && byte <= 0xEB) || byte == 0xED || byte == 0xEE || byte == 0xFC;
}

}  // namespace

std::string_view cp437ToUtf8(uint8_t character) { return glyphs[character]; }

char32_t cp437ToUnicode(uint8_t character) {
  static const std::array<char32_t, 256> points = [] {
    std::array<char32_t, 256> decoded{};
    for (size_t byte = 0; byte < decoded.size(); ++byte) {
      decoded[byte] = nextUtf8(glyphs[byte], 0).point;
    }
    return decoded;
  }();
  return points[character];
}

int unicodeToCp437(char32_t codePoint) {
  // 7Fh is left out because that byte shows as the house: U+2302 gives 7Fh.
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  static const std::unordered_map<char32_t, uint8_t> bytes = [] {
    std::unordered_map<char32_t, uint8_t> decoded;
    for (int byte = 1; byte < 256; ++byte) {
      // emplace keeps the first entry, so a glyph that occurs twice gives its lowest byte from 1
      // up.
      decoded.emplace(cp437ToUnicode(static_cast<uint8_t>(byte)), static_cast<uint8_t>(byte));
    }
    return decoded;
  }();
  auto found = bytes.find(codePoint);
  return found == bytes.end() ? -1 : found->second;
}

std::string dosNameInUtf8(std::string_view dosName) {
  std::string text;
  for (char c : dosName) {
    // Where char is signed, 80h and up would be negative and pass the test below without this
    // cast.
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += cp437ToUtf8(byte);
    }
  }
  return text;
}

int dosLetterByte(char32_t codePoint) {
  // é becomes É and gives 90h. à gives -1 although it has a byte of its own, 85h, since the code
  // page lacks À.
  int byte = unicodeToCp437(upperCaseOf(codePoint));
  if (byte >= 'A' && byte <= 'Z') return byte;  // dotless i and long s
  return isLetterByte(byte) ? byte : -1;
}
