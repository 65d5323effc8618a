#pragma once
// F10: one copy run that fills one destination floppy.

#include "copyrun/run_screen.h"

// The run talks to the screen that started it only through `screen`.
void runCopy(const RunScreen& screen);
// Removes the copied entries from the table (sources deleted) or clears their flags.
void updateTableAfterCopy();
