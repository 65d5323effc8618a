// The window title: which terminals keep a title stack, and the bytes that set the title, where
// no name may end the sequence early or start another.

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_title.h"

// The override is checked against the name: "0" denies even xterm and "1" grants even vt100, while
// another value such as "yes" leaves the answer to TERM, so xterm still keeps its title and vt100
// still has none.
TEST(TerminalTitle, OnlyTerminalsThatKeepATitleStackGetOne) {
  struct Case {
    const char* term;
    // Decides only the screen names here: they count inside tmux and not outside it, while linux
    // is refused in both.
    bool insideTmux;
    const char* titleOverride;
    bool keeps;
  };
  const Case cases[] = {
      {"xterm", false, "", true},           {"xterm-256color", false, "", true},
      {"xterm-kitty", false, "", true},     {"kitty", false, "", true},
      {"vte-256color", false, "", true},    {"foot", false, "", true},
      {"alacritty", false, "", true},       {"tmux-256color", false, "", true},
      {"screen-256color", true, "", true},  {"screen", true, "", true},
      {"screen-256color", false, "", false}, {"screen", false, "", false},
      {"linux", false, "", false},          {"vt100", false, "", false},
      {"dumb", false, "", false},           {"", false, "", false},
      {"linux", true, "", false},           {"xterm", false, "0", false},
      {"tmux-256color", true, "0", false},  {"vt100", false, "1", true},
      {"linux", false, "1", true},          {"xterm", false, "yes", true},
      {"vt100", false, "yes", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keepsTitleStack({c.term, c.insideTmux, c.titleOverride}), c.keeps)
        << "TERM=" << c.term << (c.insideTmux ? " in tmux" : "") << " DISKCRAM_TITLE="
        << c.titleOverride;
  }
}

TEST(TerminalTitle, TheSequenceCarriesPrintableTextOnly) {
  // Each rejected byte becomes one question mark, so a cut three-byte character leaves two and a
  // surrogate three. U+009B is well-formed UTF-8 but a control character, so both its bytes go.
  // Its literal is split because the hex escape would otherwise swallow the digits of "31m".
  const std::pair<std::string, std::string> cases[] = {
      {"Disk-Cram - A: disks/disk01.img", "Disk-Cram - A: disks/disk01.img"},
      {"A: /home/jörg/Dïskettes/d01.img", "A: /home/jörg/Dïskettes/d01.img"},
      {"A: 💾.img", "A: 💾.img"},
      {"evil\a\x1b]2;owned\a", "evil??]2;owned?"},
      {"tab\tnew\nline\x7f", "tab?new?line?"},
      {"c1 \xc2\x9b" "31m", "c1 ?" "?" "31m"},
      {"latin1 \xe9t\xe9", "latin1 ?t?"},
      {"cut \xe2\x82", "cut ??"},
      {"overlong \xc0\xaf", "overlong ??"},
      {"surrogate \xed\xa0\x80", "surrogate ???"},
      {"too big \xf4\x90\x80\x80", "too big ????"},
      {"", ""},
  };
  for (const auto& [title, shown] : cases) {
    // The frame around the text is fixed, so an empty title still gives the complete sequence,
    // opener and BEL.
    EXPECT_EQ(titleSequence(title), "\x1b]2;" + shown + "\a") << title;
  }
}
