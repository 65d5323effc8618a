#pragma once
// The run's planning step: the fill computed with its progress lines, then the summary.

#include <cstdint>

struct PlanProgress;

// "Computing..." and "Placing file:" on the run's message rows.
extern const PlanProgress planProgressLines;

// Plans the fill for freeClusters and shows the summary: -1 when the user aborted there, 0
// when copying is to proceed.
int16_t planFill();
