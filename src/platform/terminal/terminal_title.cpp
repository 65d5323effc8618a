#include "platform/terminal/terminal_title.h"

#include <array>

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 when it is not one (a lone
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF) or is a C1 control.
size_t printableCharacterLength(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                  : 0;
  if (length == 0 || text.size() < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  constexpr std::array<uint32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool keepsTitleStack(const TitleTraits& traits) {
  if (traits.titleOverride == "1") return true;
  if (traits.titleOverride == "0") return false;
  // Inside tmux, TERM names tmux's own entry ("tmux-256color", or "screen" in older setups).
  if (traits.insideTmux && (startsWith(traits.term, "tmux") || startsWith(traits.term, "screen"))) {
    return true;
  }
  // xterm and what names itself after it (VTE terminals, kitty's xterm-kitty), and the
  // terminals with entries of their own that keep the stack.
  for (std::string_view family : {"xterm", "tmux", "vte", "kitty", "foot", "alacritty"}) {
    if (startsWith(traits.term, family)) return true;
  }
  return false;
}

std::string titleSequence(std::string_view text) {
  std::string sequence = "\x1b]2;";
  while (!text.empty()) {
    size_t length = printableCharacterLength(text);
    if (length == 0) {
      sequence += '?';
      length = 1;
    } else {
      sequence += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  sequence += '\a';
  return sequence;
}
