/*
 * Cuts the basis so that tilde and number fit eight characters: number 12 keeps 8 - 3 = 5, seven
 * or more digits keep none.
 */
#include "platform/alias_rule.h"

#include <algorithm>

size_t aliasBaseLength(size_t digits) { return 8 - std::min<size_t>(digits + 1, 8); }

std::string numberedAlias(std::string_view base, uint64_t number, std::string_view extension) {
  std::string digits = std::to_string(number);
  std::string alias(base.substr(0, aliasBaseLength(digits.size())));
  alias += '~';
  alias += digits;
  if (!extension.empty()) {
    alias += '.';
    alias += extension;
  }
  return alias;
}
