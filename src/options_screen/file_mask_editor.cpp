/*
 * Edits the file mask on its own field of the screen. Keys collect in a local string and are
 * echoed cell by cell; only Enter on a non-empty text completes the mask and stores it in the
 * options. Escape empties the text and so ends like Enter on nothing: the old mask is drawn again.
 */
#include "options_screen/file_mask_editor.h"

#include <cstring>

#include "settings/keys.h"
#include "settings/options.h"
#include "options_screen/windows.h"
#include "platform/ascii.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"

namespace {

constexpr int8_t fieldRow = 12;
constexpr int8_t fieldColumn = 16;
constexpr size_t fieldWidth = 12;

// Small letters are refused, so the caller converts to capitals first. Zero needs its own test
// because strchr would find the string's closing zero.
bool isAccepted(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr(".*$%'-@{}~`!#()&?", c) != nullptr;
}

constexpr char fieldBlanks[] = "            ";

// The field emptied for typing: what is typed takes the highlight colour of its cell.
void clearFieldForTyping() {
  putString(fieldBlanks, fieldRow, fieldColumn, options.colorHighlight);
}

}  // namespace

// "README" becomes "README.*", "A.HTML" becomes "A.HTM" and "LONGNAMES.TX" becomes "LONGNAME.TX".
// A text of up to 12 characters gives a mask of at most 12.
std::string completeFileMask(std::string text) {
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    if (text.size() - dot - 1 > 3) text.resize(dot + 4);
    if (dot > 8) text = text.substr(0, 8) + text.substr(dot);
  }
  if (text.find('.') == std::string::npos) {
    if (text.size() > 8) text.resize(8);
    text += ".*";
  }
  // A leading dot means any name: ".TEXT" skipped the trimming above and becomes "*.TEX" here.
  if (text[0] == '.') {
    text = text == "." ? "*.*" : "*" + text.substr(0, 4);
  } else if (text.back() == '.') {
    text += "*";
  }
  return text;
}

void editFileMask() {
  writeMessageRow(lowerMessageRow,
                  "Hit       when fininshed.  No input leaves           unchanged.",
                  options.colorText);
  putString("ENTER", lowerMessageRow, 9, options.colorHighlight);
  putString("file mask", lowerMessageRow, 48, options.colorHighlight);
  clearFieldForTyping();
  showCursor();

  std::string text;
  for (;;) {
    biosSetCursorPosition(fieldRow, static_cast<uint8_t>(fieldColumn + text.size()));
    Key key = readKey();
    if (key.extended) continue;
    uint8_t c = key.code;
    if (c == keyEscape) {
      text.clear();
      break;
    }
    c = static_cast<uint8_t>(upperAscii(static_cast<char>(c)));
    if (isAccepted(c)) {
      if (text.size() < fieldWidth) {
        // Only the character byte is written, so the cell keeps the highlight colour laid down by
        // clearFieldForTyping.
        screenBuffer[(fieldRow * screenColumns + fieldColumn + static_cast<int>(text.size())) * 2] = c;
        text += static_cast<char>(c);
      }
    } else if (c == keyBackspace) {
      if (!text.empty()) {
        text.pop_back();
        screenBuffer[(fieldRow * screenColumns + fieldColumn + static_cast<int>(text.size())) * 2] = ' ';
      }
    } else if (c == keyEnter) {
      break;
    }
  }

  if (!text.empty()) {
    std::string mask = completeFileMask(text);
    // The extra byte carries the closing zero along.
    std::memcpy(options.fileMask, mask.c_str(), mask.size() + 1);
  }
  putString(fieldBlanks, fieldRow, fieldColumn, 0);  // removed: blanks in foreground 0
  putString(options.fileMask, fieldRow, fieldColumn, options.colorItem);
  hideCursor();
  // Brings back the status line that the typing hint replaced.
  showActiveWindow();
}
