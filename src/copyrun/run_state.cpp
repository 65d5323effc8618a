/*
 * Defines the counters that a copy run shares, starting at zero.
 */
#include "copyrun/run_state.h"

uint16_t freeClusters = 0;
uint16_t clusterBytes = 0;
uint16_t taggedCount = 0;
uint16_t maskMatchCount = 0;
uint16_t copyFailures = 0;
uint16_t sourcesGone = 0;
