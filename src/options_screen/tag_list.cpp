/*
 * Moves a cursor through a four-row view of the file table and flips tags. The selected entry is
 * tagListTop + tagListCursor, where the top counts from 1 and the cursor from 0; with more than
 * four files, scrolling down ends at top fileCount - 3. Moves inside the view shift just the
 * marks, while scrolling redraws the whole list and then the marks.
 */
#include "options_screen/tag_list.h"

#include "catalogue/file_table.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "options_screen/windows.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

// Works from tagListCursor, so it has to run before the cursor changes.
void unmark() {
  int8_t row = static_cast<int8_t>(13 + tagListCursor);
  putChar(' ', row, 9, 0);
  putChar(' ', row, 34, 0);
}

void ringIf(bool sound) {
  if (sound) dosWriteStdout("\a");
}

void moveUp(bool sound) {
  if (tagListTop == 1 && tagListCursor == 0) {
    ringIf(sound);
    return;
  }
  if (tagListCursor == 0) {
    // The redraw blanks the rows, marks included, so unmark is not needed here.
    --tagListTop;
    drawWindowContents(windowTagList);
  } else {
    unmark();
    --tagListCursor;
  }
  drawTagCursor();
}

void moveDown(bool sound) {
  if (fileCount > 4) {
    // With 10 files the last top is 7, showing entries 7 to 10.
    if (tagListTop == fileCount - 3 && tagListCursor == 3) {
      ringIf(sound);
      return;
    }
    if (tagListCursor == 3) {
      ++tagListTop;
      drawWindowContents(windowTagList);
      drawTagCursor();
      return;
    }
  } else if (tagListCursor == fileCount - 1) {
    ringIf(sound);
    return;
  }
  unmark();
  ++tagListCursor;
  drawTagCursor();
}

void moveHome() {
  if (tagListTop > 1) {
    tagListTop = 1;
    tagListCursor = 0;
    drawWindowContents(windowTagList);
  } else if (tagListCursor != 0) {
    unmark();
    tagListCursor = 0;
  }
  drawTagCursor();
}

void moveEnd() {
  // fileCount is at least 1 here because tagListKey returns on an empty list; three files give row
  // 2.
  uint16_t lastRow = fileCount > 4 ? 3 : static_cast<uint16_t>(fileCount - 1);
  if (fileCount > 4 && tagListTop < fileCount - 3) {
    tagListTop = static_cast<uint16_t>(fileCount - 3);
    tagListCursor = 3;
    drawWindowContents(windowTagList);
  }
  if (tagListCursor != lastRow) {
    unmark();
    tagListCursor = lastRow;
  }
  drawTagCursor();
}

void toggleTag() {
  FileEntry& entry = fileTable[tagListTop + tagListCursor];
  entry.flags ^= flagTagged;
  writeTagEntry(static_cast<uint16_t>(tagListTop + tagListCursor),
                static_cast<int8_t>(13 + tagListCursor));
  // The step down is silent, so toggling the last entry does not ring.
  tagListKey(scanDown, false);
}

// Invert works on the tags from any window while the tag list is on screen (filtering by Tags);
// the cursor marks are drawn only where window 6 has the focus. Under Masks the list is not on
// screen and the key does nothing, so no tag changes where the user cannot see it.
void invertTags() {
  if (options.filterMode == filterMasks) return;
  for (uint16_t number = 1; number <= fileCount; ++number) fileTable[number].flags ^= flagTagged;
  drawWindowContents(windowTagList);
  if (activeWindow == windowTagList) drawTagCursor();
}

}  // namespace

void tagListKey(uint8_t code, bool sound) {
  if (fileCount == 0) return;
  switch (code) {
    case scanUp:
      moveUp(sound);
      break;
    case scanDown:
      moveDown(sound);
      break;
    case scanHome:
      moveHome();
      break;
    case scanEnd:
      moveEnd();
      break;
    case scanPageUp:
      for (int step = 0; step < 4; ++step) tagListKey(scanUp, false);
      break;
    case scanPageDown:
      // From entry 1 of 10 the four steps give cursor 1, 2, 3 and then top 2, so entry 5 is
      // selected.
      for (int step = 0; step < 4; ++step) tagListKey(scanDown, false);
      break;
    case tagToggleCode:
      toggleTag();
      break;
    case tagInvertCode:
      invertTags();
      break;
    default:
      break;
  }
}
