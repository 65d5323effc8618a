#pragma once
// What a copy run needs of the screen that started it. That screen hands its own functions to
// runCopy; the run calls nothing else of it.

#include <cstdint>

struct RunScreen {
  void (*redraw)() = nullptr;                  // the whole screen drawn again, its values too
  void (*restoreLegend)(bool wait) = nullptr;  // the key legends back after a message; with
                                               // wait, first "Hit ESCAPE to return" and Escape
  void (*resetTagListView)() = nullptr;        // the file list shows its first entry again
};

// The screen of the run under way (set by runCopy for its length).
void setRunScreen(const RunScreen* screen);
void redrawRunScreen();
// Without a screen to restore, a waiting restore still waits for Escape.
void restoreRunScreen(bool wait);
void resetRunTagListView();
