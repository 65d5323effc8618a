/*
 * Defines the planner's shared state; the pointers stay null until set, so planning must wait for
 * that.
 */
#include "packing/fill_tables.h"

uint16_t* bestFill = nullptr;
uint16_t* lastFile = nullptr;
uint16_t* restCapacity = nullptr;
uint16_t placedCount = 0;
