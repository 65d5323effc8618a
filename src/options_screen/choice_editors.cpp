#include "options_screen/choice_editors.h"

#include "settings/keys.h"
#include "settings/options.h"
#include "options_screen/windows.h"
#include "screen/screen.h"

namespace {

bool isStep(uint8_t scan) { return scan == scanLeft || scan == scanRight; }
bool isFieldMove(uint8_t scan) { return scan == scanUp || scan == scanDown; }

// Left subtracts one and wraps below 0 to the last code; Right adds one and wraps past the last
// code to 0. A code outside the range (never loaded, but never trusted) comes back to 0.
void stepChoice(uint8_t& code, uint8_t scan, uint8_t choices) {
  if (code >= choices) {
    code = 0;
  } else if (scan == scanLeft) {
    code = code == 0 ? static_cast<uint8_t>(choices - 1) : static_cast<uint8_t>(code - 1);
  } else {
    code = code + 1 == choices ? 0 : static_cast<uint8_t>(code + 1);
  }
}

void toggle(uint8_t& code) { code = code == 0 ? 1 : 0; }

// The pair of fields of a two-field window, its focus byte and its marker position.
struct FieldPair {
  uint8_t& readOnlyField;
  uint8_t& archiveField;
  uint8_t& focus;
  uint8_t window;
  int8_t markerRow;
  int8_t markerColumn;
};

void pairKey(FieldPair pair, uint8_t scan, bool markerAfterEveryKey) {
  if (isStep(scan)) {
    stepChoice(pair.focus == 0 ? pair.readOnlyField : pair.archiveField, scan, 3);
    drawWindowContents(pair.window);
  } else if (isFieldMove(scan)) {
    pair.focus = pair.focus == 1 ? 0 : 1;
  }
  // Window 5's choice lines cover its marker column, so it shows the marker after every key;
  // windows 7 and 8 keep theirs standing and move it only with the focus.
  if (markerAfterEveryKey || isFieldMove(scan)) {
    drawFieldMarker(pair.focus, pair.markerRow, pair.markerColumn, 0);
  }
}

}  // namespace

void destDriveKey(uint8_t scan) {
  if (!isStep(scan)) return;
  stepChoice(options.destDrive, scan, 4);
  drawWindowContents(windowDestDrive);
}

void deleteSourceKey(uint8_t scan) {
  if (isStep(scan)) toggle(options.deleteSource);
  drawWindowContents(windowDeleteSource);
}

void filterModeKey(uint8_t scan) {
  if (isStep(scan)) {
    if (options.filterMode == filterMasks) {
      options.filterMode = filterTags;
      drawWindowContents(windowTagList);
    } else {
      options.filterMode = filterMasks;
      drawWindowContents(windowFileMask);
      drawWindowContents(windowAttributeMasks);
    }
  }
  drawWindowContents(windowFilterMode);
}

void attributeMaskKey(uint8_t scan) {
  pairKey({options.readOnlyMask, options.archiveMask, maskFocus, 5, 15, 34}, scan, true);
}

void sourceAttributeKey(uint8_t scan) {
  pairKey({options.srcReadOnlyAction, options.srcArchiveAction, srcFocus, 7, 7, 74}, scan, false);
}

void destAttributeKey(uint8_t scan) {
  pairKey({options.destReadOnlyAction, options.destArchiveAction, destFocus, 8, 11, 74}, scan,
          false);
}

void priorityKey(uint8_t scan) {
  if (!isStep(scan)) return;
  stepChoice(options.priority, scan, 3);
  drawWindowContents(windowPriority);
}

void promptLabelKey(uint8_t scan) {
  if (!isStep(scan)) return;
  toggle(options.promptLabel);
  drawWindowContents(windowPromptLabel);
}
