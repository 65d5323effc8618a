#pragma once
// The terminal front end of the real program (ncursesw): shows the emulated adapter in the user's
// terminal and turns its key sequences into DOS key bytes.

// Installs it as the front end. The terminal is taken over at the first present and given back by
// restore(), on every exit path including fatal signals. Ctrl-C runs onBreak, which must be
// async-signal-safe, and never ends the program.
void installTerminalFrontend(void (*onBreak)());
