#pragma once
// The terminal's window title while the program runs: whether the terminal keeps a stack of
// titles, and the bytes that show one. The title is touched only
// where the terminal keeps a stack of titles (xterm's window operations 22 and 23): the user's
// title is pushed when the program takes the terminal over and popped whenever it gives it back,
// so it comes back on every path.

#include <string>
#include <string_view>

// What the decision looks at.
struct TitleTraits {
  std::string_view term;           // $TERM
  bool insideTmux = false;         // $TMUX is set: tmux keeps titles whatever TERM says
  std::string_view titleOverride;  // $DISKCRAM_TITLE: "0" or "1" overrides the detection
};

bool keepsTitleStack(const TitleTraits& traits);

// CSI 22;0 t and CSI 23;0 t: save the title (and the icon name) on the stack, and take it back.
inline constexpr std::string_view pushTitle = "\x1b[22;0t";
inline constexpr std::string_view popTitle = "\x1b[23;0t";

// OSC 2: sets the window title. Control characters and bytes that are not UTF-8 show as '?',
// so that no name can end the sequence early or start another.
std::string titleSequence(std::string_view title);
