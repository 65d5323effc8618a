/*
 * Converts between a moment and the two packed 16-bit DOS fields, both ways through std::tm, so
 * the time zone of the process takes part in each result.
 */
#include "platform/dos_time.h"

namespace {

constexpr DosDateTime latest{static_cast<uint16_t>(127 << 9 | 12 << 5 | 31),
                             static_cast<uint16_t>(23 << 11 | 59 << 5 | 29)};

}  // namespace

DosDateTime dosDateTimeOf(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local) || local.tm_year < 80) return {};
  // Seven bits of year end at 1980 + 127 = 2107; the next year, 128 << 9 = 65536, would be cut to
  // 0 by the cast.
  if (local.tm_year > 80 + 127) return latest;
  int date = (local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday;
  // 13:45:31 gives 26624 + 1440 + 15 = 28079, which unpacks to 13:45:30.
  int time = local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2;
  return {static_cast<uint16_t>(date), static_cast<uint16_t>(time)};
}

std::time_t timeOfDosDateTime(DosDateTime stamp) {
  std::tm local{};
  local.tm_year = 80 + (stamp.date >> 9);
  local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  local.tm_isdst = -1;  // as the local rules of that day say
  return std::mktime(&local);
}
