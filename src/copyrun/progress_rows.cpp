#include "copyrun/progress_rows.h"

#include <cstring>

#include "platform/dos_types.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "settings/options.h"

void writeProgressRows(const char* doing, uint16_t total) {
  char row19[] = "                                                    File:      of";
  std::memcpy(row19, doing, std::strlen(doing));
  writeMessageRow(upperMessageRow, row19, 70, options.colorText);
  writeMessageRow(lowerMessageRow, "File:                to                             Size:", 70,
                  options.colorText);
  putInt(static_cast<int16_t>(total), upperMessageRow, 71, options.colorHighlight);
}

void showProgressFile(uint16_t counter, uint8_t fromDrive, uint8_t toDrive,
                      const std::string& name, int32_t size, int sizeWidth) {
  putBlanks(lowerMessageRow, 11, 14);
  putBlanks(lowerMessageRow, 29, 14);
  putBlanks(lowerMessageRow, 63, sizeWidth);
  uint8_t highlight = options.colorHighlight;
  putString(driveLetter(fromDrive).c_str(), lowerMessageRow, 11, highlight);
  putString(driveLetter(toDrive).c_str(), lowerMessageRow, 29, highlight);
  putString(name.c_str(), lowerMessageRow, 13, highlight);
  putString(name.c_str(), lowerMessageRow, 31, highlight);
  putInt(static_cast<int16_t>(counter), upperMessageRow, 63, highlight);
  putLong(size, lowerMessageRow, 63, highlight);
  // The terminal shows the file at once: the work on it may block (a floppy's seeks, a slow
  // folder) before the next frame falls due, and the row would name the file before it.
  presentNow();
}
