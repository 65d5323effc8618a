#pragma once
// F10: one copy run that fills one destination floppy.

void runCopy();
// Removes the copied entries from the table (sources deleted) or clears their flags.
void updateTableAfterCopy();
