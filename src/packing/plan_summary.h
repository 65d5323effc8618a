#pragma once
// What the plan achieves and the user's go-ahead: the summary line, then the ENTER prompt (after
// "/v") or the offer to browse the planned files before copying.

#include <cstdint>

// Reads the plan back (placed marks, placedCount), shows the summary and the prompts: -1 when
// the user pressed Escape, 0 when copying is to begin.
int16_t showPlanSummary();
