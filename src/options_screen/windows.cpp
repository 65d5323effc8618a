/*
 * Draws the ten option windows and holds the focus state: the active window, the focused field of
 * each pair and the tag list's position. Values and focus marks are drawn separately, by
 * drawWindowContents and by showActiveWindow with hideActiveWindow. Windows 4 and 5 share their
 * area with window 6, and the filter mode decides which of them exist, so it must be set before
 * drawing. A caller changes activeWindow first and then calls showActiveWindow, which clears the
 * marks of the window before it in the cycle; any other move needs hideActiveWindow beforehand.
 */
#include "options_screen/windows.h"

#include <cstddef>

#include "catalogue/file_table.h"
#include "settings/options.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/name_row.h"
#include "screen/screen.h"

uint8_t activeWindow = windowDestDrive;
uint8_t maskFocus = 0;
uint8_t srcFocus = 0;
uint8_t destFocus = 0;
uint16_t tagListTop = 1;
uint16_t tagListCursor = 0;

namespace {

// Where each window's frame stands: rows top to bottom, and its column.
struct WindowFrame {
  int8_t top;
  int8_t bottom;
  bool right;  // right column (40 to 76) or left (3 to 38)
};

// Entry 0 is a filler so that the window number is the index. Neighbours share a border row:
// window 1 ends on row 7, where window 2 begins.
constexpr WindowFrame frames[windowPromptLabel + 1] = {
    {0, 0, false},   {5, 7, false},   {7, 9, false},   {9, 11, false},
    {11, 13, false}, {13, 17, false}, {11, 17, false}, {5, 9, true},
    {9, 13, true},   {13, 15, true},  {15, 17, true}};

// The field markers of the two-field windows: column, upper row, and the focus byte.
struct Marker {
  int8_t row;
  int8_t column;
  uint8_t* focus;
};

// Returns false and leaves the marker unset for a window without two fields. The positions are
// repeated in the pairKey calls of choice_editors.cpp, and both places must agree.
bool markerOf(uint8_t window, Marker& marker) {
  switch (window) {
    case windowAttributeMasks:
      marker = {15, 34, &maskFocus};
      return true;
    case windowSourceAttributes:
      marker = {7, 74, &srcFocus};
      return true;
    case windowDestAttributes:
      marker = {11, 74, &destFocus};
      return true;
    default:
      return false;
  }
}

// Drawing and erasing take the same path, so an erase blanks exactly the cells the frame used.
// Window 6 has its edges on rows 11 and 17 and its sides on rows 12 to 16.
void drawFrame(uint8_t window, bool erase) {
  const WindowFrame& frame = frames[window];
  int8_t left = frame.right ? 40 : 3;
  int8_t right = frame.right ? 76 : 38;
  uint8_t fg = erase ? 0 : options.colorFrame;
  auto horizontal = [&](int8_t row, uint8_t leftCorner, uint8_t rightCorner) {
    putChar(erase ? ' ' : leftCorner, row, left, fg);
    for (int8_t column = static_cast<int8_t>(left + 1); column < right; ++column) {
      putChar(erase ? ' ' : 0xC4, row, column, fg);
    }
    putChar(erase ? ' ' : rightCorner, row, right, fg);
  };
  horizontal(frame.top, 0xDA, 0xBF);
  for (int8_t row = static_cast<int8_t>(frame.top + 1); row < frame.bottom; ++row) {
    putChar(erase ? ' ' : 0xB3, row, left, fg);
    putChar(erase ? ' ' : 0xB3, row, right, fg);
  }
  horizontal(frame.bottom, 0xC0, 0xD9);
}

// Uses the current tagListCursor, so it has to run before the cursor moves to another row.
void eraseTagCursor() {
  int8_t row = static_cast<int8_t>(13 + tagListCursor);
  putChar(' ', row, 9, 0);
  putChar(' ', row, 34, 0);
}

// Removes the focus marks of a window: its frame, its field marker, its tag cursor.
void removeFocus(uint8_t window) {
  drawFrame(window, true);
  Marker marker;
  if (markerOf(window, marker)) drawFieldMarker(*marker.focus, marker.row, marker.column, 1);
  if (window == windowTagList) {
    eraseTagCursor();
    // The name row shows the file under the tag cursor, so it is emptied together with the cursor.
    showNameRow("");
  }
}

// A row of choice words in colorItem, then the chosen one in colorHighlight. Codes outside the
// table highlight nothing (the loader never lets one in).
struct Choice {
  const char* word;
  int8_t column;
};

void drawChoices(const char* line, int8_t row, int8_t column, const Choice* choices, size_t count,
                 uint8_t code) {
  // Writing the whole line first takes the highlight off the earlier choice. Each column in the
  // table must match the word's place in the line: "Clear Set Ignore" from column 16 puts "Set" at
  // 22 and "Ignore" at 26.
  putString(line, row, column, options.colorItem);
  if (code < count) putString(choices[code].word, row, choices[code].column, options.colorHighlight);
}

void drawTagEntry(uint16_t number, int8_t row) {
  // Clears the row first, as writeTagEntry writes only its own fields and a shorter name would
  // leave old letters behind.
  putBlanks(row, 5, 32);
  writeTagEntry(number, row);
}

void drawTagList() {
  putString("Tags:                  ", 12, 5, options.colorText);
  if (fileCount == 0) {
    putString("      There are no files        ", 13, 5, options.colorHighlight);
    putString("      in this directory         ", 14, 5, options.colorHighlight);
    putBlanks(15, 5, 32);
    putBlanks(16, 5, 32);
    return;
  }
  // A list this short needs no scrolling, so tagListTop is not used. Two files take rows 13 and
  // 14, and rows 15 and 16 are blanked.
  if (fileCount <= 4) {
    for (uint16_t number = 1; number <= fileCount; ++number) {
      drawTagEntry(number, static_cast<int8_t>(12 + number));
    }
    for (int row = 13 + fileCount; row <= 16; ++row) putBlanks(static_cast<int8_t>(row), 5, 32);
    return;
  }
  // tagListTop must not exceed fileCount - 3 here, because the four rows index the table without a
  // check.
  for (uint16_t row = 0; row < 4; ++row) {
    drawTagEntry(static_cast<uint16_t>(tagListTop + row), static_cast<int8_t>(13 + row));
  }
  // The mark tells where more entries lie: an arrow both ways in the middle, down at the top, up
  // at the end. With 10 files, top 1 gives 0x19, top 2 to 6 give 0x12 and top 7 gives 0x18.
  uint8_t mark = 0x12;
  if (tagListTop <= 1) {
    mark = 0x19;
  } else if (tagListTop >= fileCount - 3) {
    mark = 0x18;
  }
  putChar(mark, 14, 6, options.colorHighlight);
}

// In these tables the position is the stored option code, so reordering the words would change
// what a saved code means.
constexpr Choice maskChoices[] = {{"Clear", 16}, {"Set", 22}, {"Ignore", 26}};
constexpr Choice sourceChoices[] = {{"Clear", 53}, {"Set", 59}, {"Unchanged", 63}};
constexpr Choice destChoices[] = {{"Clear", 53}, {"Set", 59}, {"As Source", 63}};
constexpr Choice priorityChoices[] = {{"Small", 52}, {"Large", 58}, {"Standard", 64}};

void drawYesNo(int8_t row, int8_t column, uint8_t code) {
  putString("Yes No", row, column, options.colorItem);
  // Any code other than 0 shows as "Yes".
  if (code != 0) {
    putString("Yes", row, column, options.colorHighlight);
  } else {
    putString("No", row, static_cast<int8_t>(column + 4), options.colorHighlight);
  }
}

void drawWindow(uint8_t window) {
  switch (window) {
    case windowDestDrive: {
      // Only attribute bytes change here; the letters come from drawMainScreen. Resetting all
      // eleven cells removes the earlier highlight.
      for (int8_t column = 25; column <= 35; ++column) {
        screenBuffer[(6 * screenColumns + column) * 2 + 1] = cellAttribute(options.colorItem);
      }
      if (options.destDrive <= 3) {
        // Each drive takes three cells, so code 2 starts at column 31, the "C:".
        int cell = 6 * screenColumns + 25 + 3 * options.destDrive;
        screenBuffer[cell * 2 + 1] = cellAttribute(options.colorHighlight);
        screenBuffer[(cell + 1) * 2 + 1] = cellAttribute(options.colorHighlight);
      }
      break;
    }
    case windowDeleteSource:
      drawYesNo(8, 31, options.deleteSource);
      break;
    case windowFilterMode:
      putString("Masks Tags", 10, 21, options.colorItem);
      if (options.filterMode == filterMasks) {
        putString("Masks", 10, 21, options.colorHighlight);
      } else {
        putString("Tags", 10, 27, options.colorHighlight);
      }
      break;
    case windowFileMask:
      putString("File mask:                       ", 12, 5, options.colorText);
      putString(options.fileMask, 12, 16, options.colorItem);
      // The tag list uses this row too, so its first entry has to be blanked when the masks
      // return.
      putBlanks(13, 5, 33);
      break;
    case windowAttributeMasks:
      putString("Attribute masks:                 ", 14, 5, options.colorText);
      putString("Read-only: ", 15, 5, options.colorText);
      drawChoices("Clear Set Ignore      ", 15, 16, maskChoices, 3, options.readOnlyMask);
      putString("  Archive: ", 16, 5, options.colorText);
      drawChoices("Clear Set Ignore      ", 16, 16, maskChoices, 3, options.archiveMask);
      break;
    case windowTagList:
      drawTagList();
      break;
    case windowSourceAttributes:
      drawChoices("Clear Set Unchanged", 7, 53, sourceChoices, 3, options.srcReadOnlyAction);
      drawChoices("Clear Set Unchanged", 8, 53, sourceChoices, 3, options.srcArchiveAction);
      break;
    case windowDestAttributes:
      drawChoices("Clear Set As Source", 11, 53, destChoices, 3, options.destReadOnlyAction);
      drawChoices("Clear Set As Source", 12, 53, destChoices, 3, options.destArchiveAction);
      break;
    case windowPriority:
      drawChoices("Small Large Standard", 14, 52, priorityChoices, 3, options.priority);
      break;
    case windowPromptLabel:
      drawYesNo(16, 67, options.promptLabel);
      break;
    default:
      break;
  }
}

// Keeps windows that share an area from being drawn over each other: 4 and 5 exist only with
// masks, 6 only without them.
bool windowExists(uint8_t window) {
  if (window == windowFileMask || window == windowAttributeMasks) {
    return options.filterMode == filterMasks;
  }
  if (window == windowTagList) return options.filterMode != filterMasks;
  return window >= windowDestDrive && window <= windowPromptLabel;
}

// The status line of each window: its base text, then the inserts in colorHighlight.
struct Insert {
  const char* text;
  int8_t column;
};

struct StatusLine {
  const char* base;
  int width;  // the cells the base text covers
  // Unused places are zero-filled, and writeStatusLine skips them by their null text.
  Insert inserts[5];
};

// Indexed by window number, with entry 0 as a filler. Insert columns count from the screen's edge
// and fit a base text that begins at column 5: "Use" fills 5 to 7, the arrows 9 to 11, and "to"
// starts at 13.
const StatusLine statusLines[windowPromptLabel + 1] = {
    {"", 0, {}},
    {"Use     to           the destination floppy drive.", 70,
     {{"\x1B \x1A", 9}, {"highlight", 16}}},
    {"Use     to select     or   .", 70,
     {{"\x1B \x1A", 9}, {"Yes", 23}, {"No", 30}}},
    {"Use     to select       or     .", 70,
     {{"\x1B \x1A", 9}, {"Masks", 23}, {"Tags", 32}}},
    {"Hit       to change the filemask.  Wildcards are okay.", 70, {{"ENTER", 9}}},
    {"Use     to select field,     to select    ,      , or       .", 70,
     {{"\x18 \x19", 9}, {"\x1B \x1A", 30}, {"Set", 44}, {"Clear", 49}, {"Ignore", 59}}},
    {"Use              to move cursor,       to toggle tag,   to invert all", 69,
     {{"\x18 \x19 Home End", 9}, {"Space", 38}, {"I", 59}}},
    {"Use     to select field,     to select    ,      , or          .", 70,
     {{"\x18 \x19", 9}, {"\x1B \x1A", 30}, {"Set", 44}, {"Clear", 49}, {"Unchanged", 59}}},
    {"Use     to select field,     to select    ,      , or          .", 70,
     {{"\x18 \x19", 9}, {"\x1B \x1A", 30}, {"Set", 44}, {"Clear", 49}, {"As Source", 59}}},
    {"Use     to select      ,      , or         .", 70,
     {{"\x1B \x1A", 9}, {"Small", 23}, {"Large", 30}, {"Standard", 40}}},
    {"Use     to select     or   .", 70,
     {{"\x1B \x1A", 9}, {"Yes", 23}, {"No", 30}}},
};

void writeStatusLine(uint8_t window) {
  const StatusLine& line = statusLines[window];
  writeMessageRow(lowerMessageRow, line.base, line.width, options.colorText);
  for (const Insert& insert : line.inserts) {
    if (insert.text) putString(insert.text, lowerMessageRow, insert.column, options.colorHighlight);
  }
}

}  // namespace

// With masks the cycle runs 3, 4, 5, 7 and skips the tag list; with tags it runs 3, 6, 7. Window
// 10 leads back to 1.
uint8_t nextWindow(uint8_t window) {
  if (options.filterMode == filterMasks) {
    if (window == windowAttributeMasks) return windowSourceAttributes;
  } else if (window == windowFilterMode) {
    return windowTagList;
  }
  if (window >= windowPromptLabel) return windowDestDrive;
  return static_cast<uint8_t>(window + 1);
}

// Must stay the exact reverse of nextWindow, because showActiveWindow relies on it to find the
// window that just lost the focus.
uint8_t previousWindow(uint8_t window) {
  if (window <= windowDestDrive) return windowPromptLabel;
  if (options.filterMode == filterMasks) {
    if (window == windowSourceAttributes) return windowAttributeMasks;
  } else {
    if (window == windowSourceAttributes) return windowTagList;
    if (window == windowTagList) return windowFilterMode;
  }
  return static_cast<uint8_t>(window - 1);
}

// A window that doesn't exist in the current filter mode is passed over silently, even when it is
// asked for by number.
void drawWindowContents(uint8_t window) {
  for (uint8_t number = windowDestDrive; number <= windowPromptLabel; ++number) {
    if ((window == allWindows || window == number) && windowExists(number)) drawWindow(number);
  }
}

// The number indexes fileTable directly, counting from 1, and must not exceed fileCount. The row
// is not cleared here.
void writeTagEntry(uint16_t number, int8_t row) {
  const FileEntry& entry = fileTable[number];
  uint8_t fg = (entry.flags & flagTagged) ? options.colorHighlight : options.colorItem;
  putString(entry.name, row, 11, fg);
  putString(".", row, 19, fg);
  putString(entry.extension, row, 20, fg);
  putLong(entry.size, row, 25, fg);
}

// Changes the state only; the list and cursor have to be drawn again by the caller.
void resetTagListView() {
  tagListTop = 1;
  tagListCursor = 0;
}

// The selected entry is tagListTop + tagListCursor: top 5 and cursor 2 mean entry 7 on row 15. It
// needs at least one file, which showActiveWindow checks before calling.
void drawTagCursor() {
  int8_t row = static_cast<int8_t>(13 + tagListCursor);
  putChar(0x10, row, 9, options.colorFrame);
  putChar(0x11, row, 34, options.colorFrame);
  showNameRow(shownHostName(fileTable[tagListTop + tagListCursor]));
}

void showActiveWindow() {
  biosSetCursorPosition(0, 0);
  // The old frame goes before the new one is drawn, since they can share a row. When window 2
  // takes the focus, erasing window 1 afterwards would blank the top edge on row 7.
  removeFocus(previousWindow(activeWindow));
  drawFrame(activeWindow, false);
  Marker marker;
  if (markerOf(activeWindow, marker)) drawFieldMarker(*marker.focus, marker.row, marker.column, 0);
  if (activeWindow == windowTagList && fileCount != 0) drawTagCursor();
  writeStatusLine(activeWindow);
}

// Call it while activeWindow still names the window being left. It clears the marks but keeps the
// status line and activeWindow as they are.
void hideActiveWindow() {
  biosSetCursorPosition(0, 0);
  removeFocus(activeWindow);
}
