/*
 * Joins the one or two bytes of a key press in readKey, so the waiting loops never mistake a scan
 * code for a plain key.
 */
#include "settings/keys.h"

#include "platform/dos.h"

Key readKey() {
  uint8_t first = dosReadKey();
  if (first != 0) return {false, first};
  return {true, dosReadKey()};
}

void waitForEscape() {
  for (;;) {
    Key key = readKey();
    if (!key.extended && key.code == keyEscape) return;
  }
}

bool waitForEnterOrEscape() {
  for (;;) {
    Key key = readKey();
    if (key.extended) continue;
    if (key.code == keyEnter) return true;
    if (key.code == keyEscape) return false;
  }
}
