// DOS dates and times from host times and back: 2-second steps rounded down, held within
// 1980-01-01 00:00:00 and 2107-12-31 23:59:58.

#include <gtest/gtest.h>

#include <ctime>

#include "platform/dos_time.h"
#include "support/local_time.h"

namespace {

// The table pairs a host time with its DOS date and time and with what comes back.
TEST(DosTime, HostTimesBecomeDosDatesAndComeBack) {
  struct Case {
    std::time_t host;
    DosDateTime dos;
    std::time_t back;
  };
  // Year 127 counted from 1980 is 2107, and 29 steps of two seconds are second 58.
  const DosDateTime latest{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  // Second 31 becomes step 15 and comes back as 30. 0x21 is month 1, day 1 of year 0: a moment
  // before 1980 is raised to it, as one in 2110 is lowered to the latest.
  const Case cases[] = {
      {localTime(1993, 6, 15, 10, 20, 31), {(13 << 9) | (6 << 5) | 15, (10 << 11) | (20 << 5) | 15},
       localTime(1993, 6, 15, 10, 20, 30)},
      {localTime(1980, 1, 1, 0, 0, 0), {0x21, 0}, localTime(1980, 1, 1, 0, 0, 0)},
      {localTime(1979, 12, 31, 23, 59, 59), {0x21, 0}, localTime(1980, 1, 1, 0, 0, 0)},
      {localTime(2107, 12, 31, 23, 59, 59), latest, localTime(2107, 12, 31, 23, 59, 58)},
      {localTime(2110, 3, 1, 12, 0, 0), latest, localTime(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    DosDateTime dos = dosDateTimeOf(c.host);
    EXPECT_EQ(dos.date, c.dos.date) << c.host;
    EXPECT_EQ(dos.time, c.dos.time) << c.host;
    EXPECT_EQ(timeOfDosDateTime(dos), c.back) << c.host;
  }
}

}  // namespace
