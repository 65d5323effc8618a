#pragma once
// The ten option windows: their values, the focus box and marks, and the status line.

#include <cstdint>

// The ten windows, numbered in the order of the focus cycle; 0 stands for all of them.
enum Window : uint8_t {
  allWindows = 0,
  windowDestDrive = 1,
  windowDeleteSource,
  windowFilterMode,
  windowFileMask,
  windowAttributeMasks,
  windowTagList,
  windowSourceAttributes,
  windowDestAttributes,
  windowPriority,
  windowPromptLabel,
};

extern uint8_t activeWindow;   // windowDestDrive to windowPromptLabel
extern uint8_t maskFocus;      // window 5: 0 read-only field, 1 archive field
extern uint8_t srcFocus;       // window 7
extern uint8_t destFocus;      // window 8
extern uint16_t tagListTop;    // 1-based entry shown in the tag list's first row
extern uint16_t tagListCursor; // row of the tag cursor, 0 to 3

// The window after `window` in the focus cycle of the current filter mode, and the one before.
uint8_t nextWindow(uint8_t window);
uint8_t previousWindow(uint8_t window);

// Writes the values of one window or of all of them (allWindows).
void drawWindowContents(uint8_t window);
void showActiveWindow();
void hideActiveWindow();
// The tag-cursor marks of the tag list on its cursor row.
void drawTagCursor();
// One file of the tag list on a row: name, extension and size, in the colour of its tag.
void writeTagEntry(uint16_t number, int8_t row);
// The tag list shows its first entry, the cursor on its first row.
void resetTagListView();
