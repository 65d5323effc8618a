#pragma once
// The terminfo entry of the user's terminal, read once before the take-over. Kept apart from the
// rest of the front end because term.h defines its capability names as macros.

#include <string>

struct TerminfoEntry {
  bool directColour = false;  // RGB (or tmux's Tc): 24-bit colour
  int colours = 0;
  std::string enterScreen, exitScreen;  // smcup, rmcup (alternate screen)
  std::string enterKeypad, exitKeypad;  // smkx, rmkx
  std::string wrapOff, wrapOn;          // rmam, smam
  std::string hideCursor, showCursor;   // civis, cnorm
  std::string resetAttributes;          // sgr0
  std::string clearScreen;              // clear, its padding left out
  std::string enterLineDrawing, exitLineDrawing, lineDrawingPairs;  // smacs, rmacs, acsc
  std::string ringBell;                                             // bel
};

// Reads the entry named `term` for the terminal on `fd`, without changing the terminal.
TerminfoEntry readTerminfo(const char* term, int fd);
