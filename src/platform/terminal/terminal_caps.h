#pragma once
// What the user's terminal can show, decided once from its environment and terminfo entry.

#include <string_view>

// How cell colours reach the terminal.
enum class ColourPath : unsigned char {
  trueColour,      // 24-bit SGR colours computed from the emulated DAC: palette changes are seen
  consolePalette,  // the Linux console: its 16-colour palette is programmed from the DAC
  standard,        // the 16 standard SGR colours; the DAC is not seen
  monochrome,      // no colours at all
};

// What the decision looks at.
struct TerminalTraits {
  std::string_view term;         // $TERM
  std::string_view colorTerm;    // $COLORTERM
  std::string_view vgaOverride;  // $DISKCRAM_VGA: "0" or "1" overrides the detection
  bool rgbFlag = false;          // terminfo declares direct colour (RGB, or tmux's Tc)
  int colours = 8;               // terminfo colors#
};

bool isLinuxConsole(std::string_view term);
ColourPath chooseColourPath(const TerminalTraits& traits);
// True where the emulated palette effects (fades, the slide-in's palette restore) are seen.
bool showsPaletteEffects(ColourPath path);
