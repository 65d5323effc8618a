#include "screen/message_rows.h"

#include "screen/screen.h"
#include "settings/keys.h"
#include "settings/options.h"

void writeAbortHint() {
  putString("                Hit ESCAPE at any prompt to abort the process.                ", 23,
            1, options.colorFrame);
}

void waitAtEscapeHint() {
  putString("                             Hit ESCAPE to return                             ", 23,
            1, options.colorFrame);
  waitForEscape();
}
