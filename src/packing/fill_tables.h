#pragma once
// The planner's three work arrays, 6001 16-bit words each (capacity 0 to 6000), obtained once at
// start, and the size of the last plan.

#include <cstdint>

constexpr int fillTableWords = 6001;
constexpr int fillTableBytes = fillTableWords * 2;

// The capacity a plan for `clusters` free clusters works on: at most the last word.
constexpr uint16_t tableCapacity(uint16_t clusters) {
  return clusters < fillTableWords - 1 ? clusters : uint16_t{fillTableWords - 1};
}

// The program's start obtains the three blocks and points these at them.
extern uint16_t* bestFill;
extern uint16_t* lastFile;
extern uint16_t* restCapacity;
extern uint16_t placedCount;
