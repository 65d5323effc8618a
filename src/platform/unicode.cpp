/*
 * Converts between UTF-8 and UTF-16 and compares names without regard to case. The loops over
 * UTF-8 characters all step through nextUtf8, which alone decides what is valid and takes at least
 * one byte, so they end on malformed text too. The conversions give up at the first bad sequence,
 * while the name functions carry bad bytes through unchanged.
 */
#include "platform/unicode.h"

// Judges by the lead bits alone: 0xC0 or 0xF5 still gets a length, and nextUtf8 rejects the
// sequence by its value.
size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

Utf8Step nextUtf8(std::string_view text, size_t at) {
  // Read without a bounds check, so `at` must be below text.size().
  auto byte = static_cast<unsigned char>(text[at]);
  Utf8Step step;
  const size_t length = utf8Length(byte);
  constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  step.point = byte & leadBits[length];
  // Checked before the loop so that a sequence cut off by the end of the text is never read past
  // it.
  bool valid = length != 0 && at + length <= text.size();
  for (size_t k = 1; valid && k < length; ++k) {
    auto next = static_cast<unsigned char>(text[at + k]);
    valid = (next & 0xC0) == 0x80;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    step.point = step.point << 6 | (next & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // A value below the smallest for its length is overlong: C0 80 decodes to 0, under 0x80.
  valid = valid && step.point >= shortest[length] && step.point <= 0x10FFFF &&
          (step.point < 0xD800 || step.point > 0xDFFF);
  // Only one byte is taken, so a good character right after it survives: in C3 41 the 'A' is still
  // read.
  if (!valid) return {0, 1, true};
  step.length = length;
  return step;
}

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = nextUtf8(text, i);
    if (step.invalidByte) return false;
    i += step.length;
  }
  return true;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes from 80h up would be negative there.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::u16string> utf16Of(std::string_view utf8) {
  std::u16string units;
  for (size_t i = 0; i < utf8.size();) {
    Utf8Step step = nextUtf8(utf8, i);
    if (step.invalidByte) return std::nullopt;
    char32_t point = step.point;
    if (point >= 0x10000) {
      // For 1F600h the remainder F600h splits into 3Dh and 200h, giving D83D DE00.
      point -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (point >> 10));
      units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      units += static_cast<char16_t>(point);
    }
    i += step.length;
  }
  return units;
}

// Does not check the code point: the caller must not pass a surrogate or a value past 10FFFFh.
void appendUtf8(std::string& text, char32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | point >> 6);
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | point >> 12);
    text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | point >> 18);
    text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::optional<std::string> utf8Of(std::u16string_view utf16) {
  std::string text;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t point = utf16[i];
    // A valid pair is consumed whole below, so a low surrogate met here has no partner.
    if (point >= 0xDC00 && point <= 0xDFFF) return std::nullopt;
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      point = 0x10000 + ((point - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    appendUtf8(text, point);
  }
  return text;
}

std::string upperCasedName(std::string_view utf8) {
  std::string upper;
  upper.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Utf8Step step = nextUtf8(utf8, i);
    if (step.invalidByte) {
      upper += utf8[i];
    } else if (step.point < 0x80) {
      upper += static_cast<char>(step.point >= 'a' && step.point <= 'z' ? step.point - 32
                                                                          : step.point);
    } else {
      appendUtf8(upper, upperCaseOf(step.point));
    }
    i += step.length;
  }
  return upper;
}

// Character by character, so that most names that differ are told apart at their first
// letters: the same answer as comparing both names upper-cased.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Separate positions, because characters that match may differ in byte length.
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    Utf8Step x = nextUtf8(a, i);
    Utf8Step y = nextUtf8(b, j);
    if (x.invalidByte || y.invalidByte) {
      // An invalid byte matches only the same invalid byte.
      if (!x.invalidByte || !y.invalidByte || a[i] != b[j]) return false;
    } else if (x.point != y.point && upperCaseOf(x.point) != upperCaseOf(y.point)) {
      return false;
    }
    i += x.length;
    j += y.length;
  }
  // Both must be used up, or a name would equal its own prefix.
  return i == a.size() && j == b.size();
}
