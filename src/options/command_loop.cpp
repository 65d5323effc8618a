/*
 * Reads keys until a leaving key comes and sends each one either to the typed characters or to the
 * extended scan codes. Commands that work everywhere are tried first; other extended keys go to
 * the handler of activeWindow, which Tab moves on. A colour step or a copy run disturbs the
 * screen, so both draw the window contents again and then show the active window.
 */
#include "copyrun/run_copy.h"
#include "frame/keys.h"
#include "frame/options.h"
#include "options/choice_editors.h"
#include "options/file_mask_editor.h"
#include "options/help.h"
#include "options/main_screen.h"
#include "options/tag_list.h"
#include "options/windows.h"

namespace {

// The colour that F4 to F8 (and Shift-F4 to Shift-F8) step, in scan-code order.
uint8_t* colourOfStep(uint8_t offset) {
  // Callers pass 0 to 4, so the default case stands for offset 4, the highlight colour.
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

// Steps around the 16 colours. Adding 16 keeps the sum from going negative: 0 stepped by -1 gives
// 15 % 16 = 15, and 15 stepped by 1 gives 16 + 16 = 32, so 0.
void stepColour(uint8_t* colour, int step) {
  *colour = static_cast<uint8_t>((*colour + step + 16) % 16);
  drawMainScreen();
  drawWindowContents(0);
  showActiveWindow();
}

bool isLeavingKey(const Key& key) {
  if (key.extended) return key.code == scanAltQ || key.code == scanAltX;
  // 11h and 18h are the characters of Ctrl-Q and Ctrl-X, beside Alt-Q and Alt-X above.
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
    case 'I':
    case 'i':
      // Inverting works from any window, while Space below toggles only when the tag list is
      // active.
      tagListKey(tagInvertCode, true);
      break;
    case keyEnter:
      if (activeWindow == 4) editFileMask();
      break;
    case ' ':
      if (activeWindow == 6) tagListKey(tagToggleCode, true);
      break;
    default:
      break;
  }
}

// The extended keys that reach the active window's own handler.
void windowKey(uint8_t scan) {
  switch (activeWindow) {
    case 1:
      destDriveKey(scan);
      break;
    case 2:
      deleteSourceKey(scan);
      break;
    case 3:
      filterModeKey(scan);
      break;
    case 5:
      attributeMaskKey(scan);
      break;
    case 6:
      // Space and invert come only from typed characters: Alt-D and Alt-F2 share their codes.
      if (scan != tagToggleCode && scan != tagInvertCode) tagListKey(scan, true);
      break;
    case 7:
      sourceAttributeKey(scan);
      break;
    case 8:
      destAttributeKey(scan);
      break;
    case 9:
      priorityKey(scan);
      break;
    case 10:
      promptLabelKey(scan);
      break;
    default:
      break;
  }
}

void extendedKey(uint8_t scan) {
  if (scan == scanF1) {
    showHelp();
  } else if (scan == scanF2) {
    saveOptions();
  } else if (scan == scanF10) {
    hideActiveWindow();
    runCopy();
    drawWindowContents(0);
    showActiveWindow();
  } else if (scan >= scanF4 && scan <= scanF8) {
    // Relies on consecutive scan codes: F6 lies two after F4, so offset 2 picks the text colour.
    stepColour(colourOfStep(static_cast<uint8_t>(scan - scanF4)), 1);
  } else if (scan >= scanShiftF4 && scan <= scanShiftF8) {
    stepColour(colourOfStep(static_cast<uint8_t>(scan - scanShiftF4)), -1);
  } else {
    windowKey(scan);
  }
}

}  // namespace

void runCommandLoop() {
  showActiveWindow();
  for (;;) {
    Key key = readKey();
    // Tested before the dispatch, so a leaving key never reaches a window's handler.
    if (isLeavingKey(key)) return;
    if (key.extended) {
      extendedKey(key.code);
    } else {
      plainKey(key.code);
    }
  }
}
