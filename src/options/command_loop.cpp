#include "frame/keys.h"
#include "frame/options.h"
#include "options/main_screen.h"
#include "options/windows.h"

namespace {

// The colour that F4 to F8 (and Shift-F4 to Shift-F8) step, in scan-code order.
uint8_t* colourOfStep(uint8_t offset) {
  switch (offset) {
    case 0:
      return &options.colorBackground;
    case 1:
      return &options.colorFrame;
    case 2:
      return &options.colorText;
    case 3:
      return &options.colorItem;
    default:
      return &options.colorHighlight;
  }
}

void stepColour(uint8_t* colour, int step) {
  *colour = static_cast<uint8_t>((*colour + step + 16) % 16);
  drawMainScreen();
  drawWindowContents(0);
  showActiveWindow();
}

bool isLeavingKey(const Key& key) {
  if (key.extended) return key.code == scanAltQ || key.code == scanAltX;
  return key.code == keyEscape || key.code == 0x11 || key.code == 0x18;
}

void plainKey(uint8_t code) {
  switch (code) {
    case keyTab:
      activeWindow = nextWindow(activeWindow);
      showActiveWindow();
      break;
    case 0x13:  // Ctrl-S
      saveOptions();
      break;
    default:
      break;
  }
}

void extendedKey(uint8_t scan) {
  if (scan == scanF2) {
    saveOptions();
  } else if (scan >= scanF4 && scan <= scanF8) {
    stepColour(colourOfStep(static_cast<uint8_t>(scan - scanF4)), 1);
  } else if (scan >= scanShiftF4 && scan <= scanShiftF8) {
    stepColour(colourOfStep(static_cast<uint8_t>(scan - scanShiftF4)), -1);
  }
}

}  // namespace

void runCommandLoop() {
  showActiveWindow();
  for (;;) {
    Key key = readKey();
    if (isLeavingKey(key)) return;
    if (key.extended) {
      extendedKey(key.code);
    } else {
      plainKey(key.code);
    }
  }
}
