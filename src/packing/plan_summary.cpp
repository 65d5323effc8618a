#include "packing/plan_summary.h"

#include "catalogue/file_table.h"
#include "settings/run_state.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "packing/entry_name.h"
#include "packing/fill_tables.h"
#include "packing/planner.h"
#include "platform/dos.h"
#include "screen/message_rows.h"
#include "screen/name_row.h"
#include "screen/screen.h"

namespace {

constexpr uint8_t arrowUp = 0x18;
constexpr uint8_t arrowDown = 0x19;
constexpr uint8_t arrowUpDown = 0x12;

void ringBell() { dosWriteStdout("\a"); }

void showSummaryLine(int32_t planBytes) {
  int32_t freeSpace = static_cast<int32_t>(freeClusters) * clusterBytes;
  int32_t freeAfter = freeSpace - planBytes;
  // A disk without free space has nothing to fill: 0.00% rather than a division by zero.
  float fullness = freeSpace == 0 ? 0.0f
                                  : static_cast<float>(static_cast<double>(planBytes) /
                                                       static_cast<double>(freeSpace) * 100.0);
  uint16_t candidates = options.filterMode == filterTags ? taggedCount : maskMatchCount;
  uint8_t highlight = options.colorHighlight;
  writeMessageRow(19, "Total files:     of      Free bytes on floppy:          (        full)", 70,
                  options.colorText);
  putInt(static_cast<int16_t>(placedCount), 19, 18, highlight);
  putInt(static_cast<int16_t>(candidates), 19, 25, highlight);
  putLong(freeAfter, 19, 52, highlight);
  putPercent(fullness, 19, 62, highlight);
}

// ENTER or Escape; every other key, a two-byte key as a whole, is ignored.
int16_t waitForEnter() {
  writeMessageRow(20, "Hit ENTER to begin copying.", 68, options.colorText);
  return waitForEnterOrEscape() ? 0 : -1;
}

enum class ViewAnswer { yes, no, escape };

ViewAnswer askToView() {
  writeMessageRow(20, "View files before copying? ( es or  o)", 50, options.colorText);
  putChar('Y', 20, 33, options.colorHighlight);
  putChar('N', 20, 40, options.colorHighlight);
  for (;;) {
    Key key = readKey();
    if (key.extended) continue;
    if (key.code == keyEscape) return ViewAnswer::escape;
    if (key.code == 'y' || key.code == 'Y') return ViewAnswer::yes;
    if (key.code == 'n' || key.code == 'N') return ViewAnswer::no;
  }
}

void showPreviewFile(uint16_t number, uint16_t position) {
  const FileEntry& entry = fileTable[lastFile[position]];
  uint8_t highlight = options.colorHighlight;
  putString("    ", 20, 10, highlight);
  putString("                      ", 20, 25, 0);
  putInt(static_cast<int16_t>(number), 20, 10, highlight);
  putEntryName(entry, 20, 25, highlight);
  putLong(entry.size, 20, 40, highlight);
  showNameRow(entry.hostName);
}

// Browses the chain of the plan, first file (the capacity) to last; ENTER or Escape ends it.
int16_t previewPlan() {
  uint8_t highlight = options.colorHighlight;
  writeMessageRow(19, "Use     to scroll up/down file list,       to begin copying.", 70,
                  options.colorText);
  putChar(arrowUp, 19, 9, highlight);
  putChar(' ', 19, 10, highlight);
  putChar(arrowDown, 19, 11, highlight);
  putString("ENTER", 19, 42, highlight);

  uint16_t start = planCapacity();
  uint16_t position = start;
  uint16_t number = 1;
  writeMessageRow(20, "File      of      -                        bytes", 70, options.colorText);
  putInt(static_cast<int16_t>(placedCount), 20, 18, highlight);
  putChar(arrowDown, 20, 3, highlight);
  for (;;) {
    showPreviewFile(number, position);
    Key key = readKey();
    while (!key.extended && key.code != keyEnter && key.code != keyEscape) key = readKey();
    if (!key.extended) {
      putChar(' ', 20, 3, 0);
      showNameRow("");
      return key.code == keyEscape ? int16_t{-1} : int16_t{0};
    }
    if (key.code == scanDown) {
      if (restCapacity[position] == 0) {
        ringBell();
        continue;
      }
      ++number;
      position = restCapacity[position];
      putChar(restCapacity[position] == 0 ? arrowUp : arrowUpDown, 20, 3, highlight);
    } else if (key.code == scanUp) {
      if (position == start) {
        ringBell();
        continue;
      }
      --number;
      uint16_t previous = start;
      while (restCapacity[previous] != position) previous = restCapacity[previous];
      position = previous;
      putChar(position == start ? arrowDown : arrowUpDown, 20, 3, highlight);
    }
  }
}

}  // namespace

int16_t showPlanSummary() {
  int32_t planBytes = readBackPlan();
  showSummaryLine(planBytes);
  // An empty plan has no file to browse: it gets the plain ENTER prompt, as after "/v".
  if (!options.previewFiles || placedCount == 0) return waitForEnter();
  switch (askToView()) {
    case ViewAnswer::escape:
      return -1;
    case ViewAnswer::no:
      return 0;
    case ViewAnswer::yes:
      break;
  }
  return previewPlan();
}
