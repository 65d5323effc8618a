/*
 * Reads one key at a time and turns it into a change of focus, an option edit, a colour step,
 * help, a save or a copy run. Typed characters go to plainKey and extended scan codes to
 * extendedKey, which keeps the function keys for itself and hands the rest to the editor of
 * activeWindow. The handlers work on the shared options and focus variables, so the loop holds no
 * state of its own.
 */
#include "options_screen/command_loop.h"

#include "copyrun/run_copy.h"
#include "options_screen/choice_editors.h"
#include "options_screen/file_mask_editor.h"
#include "options_screen/help.h"
#include "options_screen/main_screen.h"
#include "options_screen/tag_list.h"
#include "options_screen/windows.h"
#include "platform/dos_types.h"
#include "screen/screen.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

// F2 and Ctrl-S. A save that failed says so on the bottom row until a key, then waits for Escape.
void saveCommand() {
  if (saveOptions()) return;
  putString("  Error: Unable to create file              .  Hit ESCAPE... ", 23, 10,
            options.colorHighlight);
  // The template leaves columns 41 to 53 blank: the drive goes in at 41 and the path from 43,
  // before the full stop at 54.
  putString(driveLetter(currentDrive).c_str(), 23, 41, options.colorHighlight);
  putString(configurationPath, 23, 43, options.colorHighlight);
  readKey();
  restoreKeyLegend(true);
}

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

void redrawOptionsScreen() {
  drawMainScreen();
  drawWindowContents(allWindows);
}

// What a copy run may do to this screen.
constexpr RunScreen optionsRunScreen{redrawOptionsScreen, restoreKeyLegend, resetTagListView};

// Adding 16 before the remainder keeps a step down from 0 in range: 0 - 1 + 16 gives 15, and 15 +
// 1 gives 0. The main screen erases every cell, so the values and then the focus frame have to
// follow it.
void stepColour(uint8_t* colour, int step) {
  *colour = static_cast<uint8_t>((*colour + step + 16) % 16);
  drawMainScreen();
  drawWindowContents(allWindows);
  showActiveWindow();
}

// The extended flag picks the code set: Alt-Q and Alt-X are scan codes, while 0x11 and 0x18 are
// the characters Ctrl-Q and Ctrl-X.
bool isLeavingKey(const Key& key) {
  if (key.extended) return key.code == scanAltQ || key.code == scanAltX;
  return key.code == keyEscape || key.code == 0x11 || key.code == 0x18;
}

void plainKey(uint8_t code) {
  switch (code) {
    case keyTab:
      // showActiveWindow takes the marks off the predecessor of activeWindow, so the focus has to
      // move before it is called.
      activeWindow = nextWindow(activeWindow);
      showActiveWindow();
      break;
    case 0x13:  // Ctrl-S
      saveCommand();
      break;
    case 'I':
    case 'i':
      tagListKey(tagInvertCode, true);
      break;
    case keyEnter:
      if (activeWindow == windowFileMask) editFileMask();
      break;
    case ' ':
      if (activeWindow == windowTagList) tagListKey(tagToggleCode, true);
      break;
    default:
      break;
  }
}

// The extended keys that reach the active window's own handler.
void windowKey(uint8_t scan) {
  switch (activeWindow) {
    case windowDestDrive:
      destDriveKey(scan);
      break;
    case windowDeleteSource:
      deleteSourceKey(scan);
      break;
    case windowFilterMode:
      filterModeKey(scan);
      break;
    case windowAttributeMasks:
      attributeMaskKey(scan);
      break;
    case windowTagList:
      // Space and invert come only from typed characters: Alt-D and Alt-F2 share their codes.
      if (scan != tagToggleCode && scan != tagInvertCode) tagListKey(scan, true);
      break;
    case windowSourceAttributes:
      sourceAttributeKey(scan);
      break;
    case windowDestAttributes:
      destAttributeKey(scan);
      break;
    case windowPriority:
      priorityKey(scan);
      break;
    case windowPromptLabel:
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
    saveCommand();
  } else if (scan == scanF10) {
    // The focus marks come off before the run. hideActiveWindow leaves activeWindow alone, so
    // showActiveWindow can put them back afterwards.
    hideActiveWindow();
    runCopy(optionsRunScreen);
    drawWindowContents(allWindows);
    showActiveWindow();
  } else if (scan >= scanF4 && scan <= scanF8) {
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
    if (isLeavingKey(key)) return;
    if (key.extended) {
      extendedKey(key.code);
    } else {
      plainKey(key.code);
    }
  }
}
