#pragma once
// Dates and times as DOS keeps them: a date (years since 1980, month, day) and a time (hours,
// minutes, seconds in 2-second steps) of 16 bits each, in local time.

#include <cstdint>
#include <ctime>

struct DosDateTime {
  uint16_t date = 0x21;  // 1980-01-01
  uint16_t time = 0;
};

// The local date and time of `seconds`, rounded down to 2 seconds and held within what DOS
// can keep: 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
DosDateTime dosDateTimeOf(std::time_t seconds);
// The moment a DOS date and time stand for in local time.
std::time_t timeOfDosDateTime(DosDateTime stamp);
