/*
 * Holds a borrowed pointer to the starting screen's functions and forwards each request through
 * it, so the struct must outlive the run; a null function is skipped.
 */
#include "copyrun/run_screen.h"

#include "screen/message_rows.h"

namespace {

const RunScreen* startedBy = nullptr;

}  // namespace

void setRunScreen(const RunScreen* screen) { startedBy = screen; }

void redrawRunScreen() {
  if (startedBy && startedBy->redraw) startedBy->redraw();
}

void restoreRunScreen(bool wait) {
  if (startedBy && startedBy->restoreLegend) {
    startedBy->restoreLegend(wait);
  } else if (wait) {
    waitAtEscapeHint();
  }
}

void resetRunTagListView() {
  if (startedBy && startedBy->resetTagListView) startedBy->resetTagListView();
}
