/*
 * Lays texts over fixed spans of cells, padded with blanks, so that a new text covers the old one
 * without a clearing step.
 */
#include "screen/message_rows.h"

#include "screen/screen.h"
#include "settings/keys.h"
#include "settings/options.h"

void writeMessageRow(int8_t row, const char* text, int width, uint8_t fg) {
  for (int i = 0; i < width; ++i) {
    // The pointer stays on the NUL once there, so the remaining cells get blanks; a text longer
    // than width is cut.
    char character = *text != '\0' ? *text++ : ' ';
    putChar(static_cast<uint8_t>(character), row, static_cast<int8_t>(messageColumn + i), fg);
  }
}

void writeMessageRow(int8_t row, std::string_view text, uint8_t fg) {
  writeMessageRow(row, text.data(), static_cast<int>(text.size()), fg);
}

void writeAbortHint() {
  putString("                Hit ESCAPE at any prompt to abort the process.                ", 23,
            1, options.colorFrame);
}

void waitAtEscapeHint() {
  putString("                             Hit ESCAPE to return                             ", 23,
            1, options.colorFrame);
  waitForEscape();
}
