#include "platform/terminal/terminal_title.h"

#include "platform/unicode.h"

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 when it is not one or is a
// control character (C0, DEL or C1).
size_t printableCharacterLength(std::string_view text) {
  Utf8Step character = nextUtf8(text, 0);
  if (character.invalidByte) return 0;
  char32_t point = character.point;
  if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return 0;
  return character.length;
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
