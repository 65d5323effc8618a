#include "platform/terminal/terminal_caps.h"

bool isLinuxConsole(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

ColourPath chooseColourPath(const TerminalTraits& traits) {
  bool console = isLinuxConsole(traits.term);
  // "1": the user vouches for the effects even where nothing announces them (ssh drops
  // COLORTERM, for one); "0": the user wants the plain colours.
  if (traits.vgaOverride == "1") {
    return console ? ColourPath::consolePalette : ColourPath::trueColour;
  }
  bool plain = traits.vgaOverride == "0";
  if (!plain) {
    if (console) return ColourPath::consolePalette;
    if (traits.colorTerm == "truecolor" || traits.colorTerm == "24bit" || traits.rgbFlag) {
      return ColourPath::trueColour;
    }
  }
  return traits.colours >= 8 ? ColourPath::standard : ColourPath::monochrome;
}

bool showsPaletteEffects(ColourPath path) {
  return path == ColourPath::trueColour || path == ColourPath::consolePalette;
}
