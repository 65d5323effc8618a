#pragma once
// The planner's three work arrays, 6001 16-bit words each (capacity 0 to 6000), obtained once at
// start, and the size of the last plan.

#include <cstdint>

constexpr int fillTableWords = 6001;
constexpr int fillTableBytes = fillTableWords * 2;

// The three blocks belong to the program's start, which obtains them (frame/lifecycle.cpp);
// placedCount belongs to the planner.
extern uint16_t* bestFill;
extern uint16_t* lastFile;
extern uint16_t* restCapacity;
extern uint16_t placedCount;
