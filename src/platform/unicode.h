#pragma once
// Host names are UTF-8, long names on a floppy UTF-16: both converted without loss.

#include <optional>
#include <string>
#include <string_view>

// Nothing for a sequence that is not valid: overlong forms, surrogates in UTF-8, unpaired
// surrogates in UTF-16, code points past 10FFFFh.
std::optional<std::u16string> utf16Of(std::string_view utf8);
std::optional<std::string> utf8Of(std::u16string_view utf16);
