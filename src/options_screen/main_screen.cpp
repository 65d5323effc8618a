/*
 * Draws the parts of the options screen that don't depend on the option values, and puts the
 * legends back after a message. drawMainScreen erases every cell, so it must run before
 * drawWindowContents adds the values and before a window gets its focus frame. restoreKeyLegend
 * rewrites only the legend rows and leaves the status line to showActiveWindow.
 */
#include "options_screen/main_screen.h"

#include <cstring>

#include "settings/options.h"
#include "settings/keys.h"
#include "options_screen/windows.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"

namespace {

// A run of one character: `count` times `fill` between `left` and `right`.
void drawRule(int8_t row, uint8_t left, uint8_t fill, uint8_t right) {
  // The end pieces stand in columns 1 and 78 and the fill in 2 to 77, in line with the sides that
  // drawSides puts on the other rows.
  putChar(left, row, 1, options.colorFrame);
  for (int8_t column = 2; column < 78; ++column) putChar(fill, row, column, options.colorFrame);
  putChar(right, row, 78, options.colorFrame);
}

void drawSides(int8_t row) {
  putChar(0xBA, row, 1, options.colorFrame);
  putChar(0xBA, row, 78, options.colorFrame);
}

// The key names go down as one line with gaps and the words are laid into the gaps, as each call
// writes in one colour. "ESCAPE:" ends at column 7, so "Exit" fits at column 9.
void drawLowerLegend() {
  putString("ESCAPE:       F2:               F4:                   F5-F8:                  ", 23,
            1, options.colorFrame);
  putString("Exit", 23, 9, options.colorItem);
  putString("Save options", 23, 19, options.colorItem);
  putString("Background color", 23, 37, options.colorItem);
  putString("Foreground colors", 23, 62, options.colorItem);
}

void drawUpperLegendItems() {
  putString("Change active window", upperMessageRow, 10, options.colorItem);
  putString("Help", upperMessageRow, 38, options.colorItem);
  putString("Begin copying", upperMessageRow, 51, options.colorItem);
}

}  // namespace

void drawMainScreen() {
  hideCursor();
  for (int cell = 0; cell < screenCells; ++cell) {
    screenBuffer[cell * 2] = ' ';
    screenBuffer[cell * 2 + 1] = cellAttribute(0);
  }
  drawRule(1, 0xC9, 0xCD, 0xBB);
  drawSides(2);
  putString("DISK-CRAM v1.0", 2, 18, options.colorFrame);
  putString("The Maximal-Fill File Copier", 2, 33, options.colorItem);
  drawSides(3);
  putString("Linux text edition", 3, 14, options.colorFrame);
  putString("Free software for floppy fillers.", 3, 33, options.colorItem);
  // The end pieces 0xCC and 0xB9 join this rule to the sides above and below; rows 1 and 21 use
  // corners instead.
  drawRule(4, 0xCC, 0xCD, 0xB9);
  for (int8_t row = 5; row <= 17; ++row) {
    drawSides(row);
    switch (row) {
      case 6:
        putString("Destination drive:                   Source attribute settings:", 6, 5,
                  options.colorText);
        // These letters must stand here: drawWindow for the destination drive only recolours
        // columns 25 to 35 and writes no text.
        putString("A: B: C: D:", 6, 25, options.colorItem);
        break;
      case 7:
        putString("Read-only:", 7, 42, options.colorText);
        break;
      case 8:
        putString("Delete files from source?              Archive:", 8, 5, options.colorText);
        break;
      case 10:
        putString("File filtering:                      Destination attribute settings:", 10, 5,
                  options.colorText);
        break;
      case 11:
        putString("Read-only:", 11, 42, options.colorText);
        break;
      case 12:
        putString("Archive:", 12, 44, options.colorText);
        break;
      case 14:
        putString("Priority:", 14, 42, options.colorText);
        break;
      case 16:
        putString("Prompt for volume label?", 16, 42, options.colorText);
        break;
      default:
        break;
    }
  }
  drawRule(18, 0xCC, 0xCD, 0xB9);
  putChar(0xBA, upperMessageRow, 1, options.colorFrame);
  putString("   TAB:                         F1:         F10:                            ",
            upperMessageRow, 2, options.colorFrame);
  putChar(0xBA, upperMessageRow, 78, options.colorFrame);
  drawUpperLegendItems();
  drawSides(lowerMessageRow);
  drawRule(21, 0xC8, 0xCD, 0xBC);
  drawLowerLegend();
}

// A message stays readable only if the wait comes first, since the rest writes over it.
void restoreKeyLegend(bool wait) {
  if (wait) waitAtEscapeHint();
  drawLowerLegend();
  // The same labels as in drawMainScreen without the three leading blanks; they have to begin at
  // column 5 for the words laid over them to fit.
  writeMessageRow(upperMessageRow, "TAB:                         F1:         F10:", 71,
                  options.colorFrame);
  drawUpperLegendItems();
  showActiveWindow();
}
