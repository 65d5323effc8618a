/*
 * Splits a path pattern around its number, builds the path of a numbered image from the two
 * halves, and recognises such a path again. Recognition ends by building the path anew and
 * comparing, so both directions agree on the zero padding.
 */
#include "platform/drives/image_series.h"

namespace {

ImagePattern refused() {
  ImagePattern pattern;
  pattern.valid = false;
  return pattern;
}

}  // namespace

ImagePattern parseImagePattern(std::string_view path) {
  ImagePattern pattern;
  // The half being filled: before, until the number is met, then after.
  std::string* part = &pattern.before;
  for (size_t at = 0; at < path.size(); ++at) {
    if (path[at] != '%') {
      *part += path[at];
      continue;
    }
    std::string_view rest = path.substr(at + 1);
    if (rest.starts_with('%')) {
      *part += '%';
      ++at;
      continue;
    }
    int width = 0;
    size_t length = 0;  // of the conversion after the %
    if (rest.starts_with('d')) {
      length = 1;
    } else if (rest.size() >= 3 && rest[0] == '0' && rest[1] >= '1' && rest[1] <= '9' &&
               rest[2] == 'd') {
      width = rest[1] - '0';
      length = 3;
    }
    // Refuses an unknown conversion, a % at the end, and a second number.
    if (length == 0 || pattern.numbered) return refused();
    pattern.numbered = true;
    pattern.width = width;
    part = &pattern.after;
    // Lands on the closing d, which the loop's own step then passes: 3 further for %02d.
    at += length;
  }
  return pattern;
}

std::string seriesImagePath(const ImagePattern& pattern, unsigned number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<size_t>(pattern.width)) {
    digits.insert(0, static_cast<size_t>(pattern.width) - digits.size(), '0');
  }
  return pattern.before + digits + pattern.after;
}

bool isSeriesImage(const ImagePattern& pattern, std::string_view path) {
  if (!pattern.numbered || path.size() <= pattern.before.size() + pattern.after.size() ||
      !path.starts_with(pattern.before) || !path.ends_with(pattern.after)) {
    return false;
  }
  std::string_view digits = path.substr(pattern.before.size());
  digits.remove_suffix(pattern.after.size());
  // Nine digits at most, 999999999, fit an unsigned without overflow.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  unsigned number = 0;
  for (char digit : digits) number = number * 10 + static_cast<unsigned>(digit - '0');
  // With %02d, "1" and "001" both give number 1 but are refused, since it is written "01"; 100
  // keeps its three digits.
  return number != 0 && seriesImagePath(pattern, number) == path;
}
