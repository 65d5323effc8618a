/*
 * Edits a label of up to 11 characters in a local string on the upper message row; only Enter
 * carries it into the options and on to the disk. A successful write is followed by the catalogue
 * call for the same drive.
 */
#include "copyrun/volume_label.h"

#include <cstring>
#include <string>

#include "settings/keys.h"
#include "settings/options.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"

namespace {

constexpr size_t labelLength = 11;

}  // namespace

void promptVolumeLabel() {
  showCursor();
  writeMessageRow(upperMessageRow, "Enter the destination volume label (ENTER=           ):", 70,
                  options.colorText);
  putString(options.volumeLabel[0] != '\0' ? options.volumeLabel : "No label", upperMessageRow, 47,
            options.colorHighlight);
  putBlanks(lowerMessageRow, messageColumn, 72);

  std::string typed;
  for (;;) {
    biosSetCursorPosition(upperMessageRow, static_cast<uint8_t>(61 + typed.size()));
    Key key = readKey();
    bool erase = (!key.extended && key.code == keyBackspace) || (key.extended && key.code == scanLeft);
    if (erase) {
      if (!typed.empty()) {
        // Shortened first, so that the new size gives the cell to blank: with 3 characters typed,
        // column 63.
        typed.pop_back();
        putChar(' ', upperMessageRow, static_cast<int8_t>(61 + typed.size()),
                options.colorHighlight);
      }
    } else if (key.extended) {
      continue;
    } else if (key.code == keyEnter) {
      break;
    } else if (key.code == keyEscape) {
      hideCursor();
      return;
    } else if (typed.size() < labelLength) {
      putChar(key.code, upperMessageRow, static_cast<int8_t>(61 + typed.size()),
              options.colorHighlight);
      typed += static_cast<char>(key.code);
    }
  }
  hideCursor();
  // Enter on an empty field keeps the stored label; if that is empty too, nothing is written.
  if (!typed.empty()) {
    // The extra byte is the terminator: 11 typed characters copy 12 bytes.
    std::memcpy(options.volumeLabel, typed.c_str(), typed.size() + 1);
  }
  if (options.volumeLabel[0] != '\0') writeVolumeLabel(options.volumeLabel);
}

void writeVolumeLabel(const char* label) {
  // A failed write is not reported: the files are on the disk already.
  if (dosWriteVolumeLabel(options.destDrive, label)) dosCatalogueDisk(options.destDrive, {});
}
