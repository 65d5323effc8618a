/*
 * Shows what the plan achieves and asks whether to go ahead. The plan is read back first, because
 * the summary and the preview use its results. The user then gets either a plain ENTER prompt or
 * the offer to browse, and each path ends in 0 to copy or -1 for Escape. Browsing walks the
 * planner's chain: lastFile names the file at a capacity and restCapacity leads to the next one,
 * with 0 as the end.
 */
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

// With 10 free clusters of 1024 bytes, 8192 file bytes and one directory cluster, the plan takes
// 9216 bytes, leaves 1024 and fills 90%.
void showSummaryLine(int32_t fileBytes) {
  // What the disk holds once the plan is copied: its files, and its folders' directories.
  int32_t planBytes = fileBytes + static_cast<int32_t>(planDirectoryClusters) * clusterBytes;
  int32_t freeSpace = static_cast<int32_t>(freeClusters) * clusterBytes;
  int32_t freeAfter = freeSpace - planBytes;
  // A disk without free space has nothing to fill: 0.00% rather than a division by zero.
  float fullness = freeSpace == 0 ? 0.0f
                                  : static_cast<float>(static_cast<double>(planBytes) /
                                                       static_cast<double>(freeSpace) * 100.0);
  // The total to compare with depends on the filter mode: tagged files when filtering by tags,
  // otherwise the files that match the masks.
  uint16_t candidates = options.filterMode == filterTags ? taggedCount : maskMatchCount;
  uint8_t highlight = options.colorHighlight;
  // The gaps in the text are the fields for the numbers below, so the wording and the columns must
  // change together.
  writeMessageRow(upperMessageRow,
                  "Total files:     of      Free bytes on floppy:          (        full)",
                  options.colorText);
  putInt(static_cast<int16_t>(placedCount), upperMessageRow, 18, highlight);
  putInt(static_cast<int16_t>(candidates), upperMessageRow, 25, highlight);
  putLong(freeAfter, upperMessageRow, 52, highlight);
  putPercent(fullness, upperMessageRow, 62, highlight);
}

// ENTER or Escape; every other key, a two-byte key as a whole, is ignored.
int16_t waitForEnter() {
  writeMessageRow(lowerMessageRow, "Hit ENTER to begin copying.", 68, options.colorText);
  return waitForEnterOrEscape() ? 0 : -1;
}

// Escape is kept apart from no, since no skips only the browsing and copying still begins.
enum class ViewAnswer { yes, no, escape };

ViewAnswer askToView() {
  writeMessageRow(lowerMessageRow, "View files before copying? ( es or  o)", 50, options.colorText);
  putChar('Y', lowerMessageRow, 33, options.colorHighlight);
  putChar('N', lowerMessageRow, 40, options.colorHighlight);
  for (;;) {
    Key key = readKey();
    // A two-byte key is dropped before its code is compared, since that code could equal one of
    // the letters.
    if (key.extended) continue;
    if (key.code == keyEscape) return ViewAnswer::escape;
    if (key.code == 'y' || key.code == 'Y') return ViewAnswer::yes;
    if (key.code == 'n' || key.code == 'N') return ViewAnswer::no;
  }
}

// position is a capacity on the plan's chain, not a file number; number is only the count shown to
// the user.
void showPreviewFile(uint16_t number, uint16_t position) {
  const FileEntry& entry = fileTable[lastFile[position]];
  uint8_t highlight = options.colorHighlight;
  // Blanks the old number, name and size first, as a shorter new value would leave characters of
  // the old one standing.
  putString("    ", lowerMessageRow, 10, highlight);
  putString("                      ", lowerMessageRow, 25, 0);
  putInt(static_cast<int16_t>(number), lowerMessageRow, 10, highlight);
  putEntryName(entry, lowerMessageRow, 25, highlight);
  putLong(entry.size, lowerMessageRow, 40, highlight);
  showNameRow(shownHostName(entry));
}

// Browses the chain of the plan, first file (the capacity) to last; ENTER or Escape ends it.
int16_t previewPlan() {
  uint8_t highlight = options.colorHighlight;
  writeMessageRow(upperMessageRow, "Use     to scroll up/down file list,       to begin copying.",
                  70, options.colorText);
  putChar(arrowUp, upperMessageRow, 9, highlight);
  putChar(' ', upperMessageRow, 10, highlight);
  putChar(arrowDown, upperMessageRow, 11, highlight);
  putString("ENTER", upperMessageRow, 42, highlight);

  // The chain starts at the capacity the plan was made for. If restCapacity[10] is 6 and
  // restCapacity[6] is 0, a start at 10 shows two files, at positions 10 and 6.
  uint16_t start = planCapacity();
  uint16_t position = start;
  uint16_t number = 1;
  writeMessageRow(lowerMessageRow, "File      of      -                        bytes", 70,
                  options.colorText);
  putInt(static_cast<int16_t>(placedCount), lowerMessageRow, 18, highlight);
  putChar(arrowDown, lowerMessageRow, 3, highlight);
  for (;;) {
    showPreviewFile(number, position);
    Key key = readKey();
    while (!key.extended && key.code != keyEnter && key.code != keyEscape) key = readKey();
    // The loop above lets through just ENTER, Escape and two-byte keys, so a plain key here ends
    // the browsing.
    if (!key.extended) {
      putChar(' ', lowerMessageRow, 3, 0);
      showNameRow("");
      return key.code == keyEscape ? int16_t{-1} : int16_t{0};
    }
    if (key.code == scanDown) {
      // A rest of 0 marks the last file; going on would index the record of capacity 0, which
      // holds no file.
      if (restCapacity[position] == 0) {
        ringBell();
        continue;
      }
      ++number;
      position = restCapacity[position];
      putChar(restCapacity[position] == 0 ? arrowUp : arrowUpDown, lowerMessageRow, 3, highlight);
    } else if (key.code == scanUp) {
      if (position == start) {
        ringBell();
        continue;
      }
      --number;
      // The chain links only towards the last file, so going up searches again from the start for
      // the entry that leads here. The search ends because position was reached along this chain
      // and is not its start.
      uint16_t previous = start;
      while (restCapacity[previous] != position) previous = restCapacity[previous];
      position = previous;
      putChar(position == start ? arrowDown : arrowUpDown, lowerMessageRow, 3, highlight);
    }
  }
}

}  // namespace

int16_t showPlanSummary() {
  // Must come before the prompts: it sets placedCount, which decides below whether there is
  // anything to browse.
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
