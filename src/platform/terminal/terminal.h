#pragma once
// The terminal front end of the real program (ncursesw): shows the emulated adapter in the user's
// terminal and turns its key sequences into DOS key bytes.

#include <string>

// Installs it as the front end. The terminal is taken over at the first present and given back by
// restore(), on every exit path including fatal signals. Ctrl-C runs onBreak, which must be
// async-signal-safe, and never ends the program. Where the terminal keeps a stack of titles, its
// title says what titleSource returns, asked at every frame.
void installTerminalFrontend(void (*onBreak)(), std::string (*titleSource)());
