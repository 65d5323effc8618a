#pragma once
// The ten option windows: their values, the focus box and marks, and the status line.

#include <cstdint>

extern uint8_t activeWindow;   // 1 to 10
extern uint8_t maskFocus;      // window 5: 0 read-only field, 1 archive field
extern uint8_t srcFocus;       // window 7
extern uint8_t destFocus;      // window 8
extern uint16_t tagListTop;    // 1-based entry shown in the tag list's first row
extern uint16_t tagListCursor; // row of the tag cursor, 0 to 3

// The window after `window` in the focus cycle of the current filter mode, and the one before.
uint8_t nextWindow(uint8_t window);
uint8_t previousWindow(uint8_t window);

// Writes the values of one window (1 to 10) or of all of them (0).
void drawWindowContents(uint8_t window);
void showActiveWindow();
void hideActiveWindow();
// The tag-cursor marks of the tag list on its cursor row.
void drawTagCursor();
// One file of the tag list on a row: name, extension and size, in the colour of its tag.
void writeTagEntry(uint16_t number, int8_t row);
// The tag list shows its first entry, the cursor on its first row.
void resetTagListView();
