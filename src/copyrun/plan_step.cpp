#include "copyrun/plan_step.h"

#include "catalogue/file_table.h"
#include "packing/entry_name.h"
#include "packing/plan_summary.h"
#include "packing/planner.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

void showComputing() {
  writeMessageRow(upperMessageRow, "Computing...", 65, options.colorText);
  putBlanks(lowerMessageRow, messageColumn, 70);
}

void showPlacing(uint16_t file) {
  // Its blanks erase the last name.
  writeMessageRow(lowerMessageRow, "Placing file:", 27, options.colorText);
  putEntryName(fileTable[file], lowerMessageRow, 19, options.colorHighlight);
  presentIfDue();  // planning reads no key: its progress is shown as it goes
}

}  // namespace

const PlanProgress planProgressLines{showComputing, showPlacing};

int16_t planFill() {
  computeFill(planProgressLines);
  forecastReady = seriesDiskNumber != 0;
  return showPlanSummary() == -1 ? int16_t{-1} : int16_t{0};
}
