#include "system/time_zone_standin.h"

namespace {

const int month_days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

local_time get_localtime3(uint32_t time, const str& zone) {
  (void)zone;  // only "GMT" is known yet, and unknown names fall back to it
  local_time lt{};
  uint32_t days = time / 86400;
  uint32_t s = time - days * 86400;
  lt.wday = static_cast<int32_t>((days + 4) % 7);
  lt.week = static_cast<int32_t>((days + 4) / 7);
  // Years from 1970 in cycles of 1461 days: every fourth year is a leap year
  // in the supported range (to 2099).
  uint32_t cycle = days / 1461;
  uint32_t r = days - cycle * 1461;
  lt.year = static_cast<int32_t>(1970 + 4 * cycle);
  if (r >= 1096) {
    r -= 1096;
    lt.year += 3;
  } else if (r >= 730) {
    r -= 730;
    lt.year += 2;
  } else if (r >= 365) {
    r -= 365;
    lt.year += 1;
  }
  const int* lengths = month_days[leap_year(lt.year) ? 1 : 0];
  int month = 0;
  while (month < 11 && r >= static_cast<uint32_t>(lengths[month])) r -= lengths[month++];
  lt.month = month + 1;
  lt.day = static_cast<int32_t>(r + 1);
  lt.hour = static_cast<int32_t>(s / 3600);
  lt.minute = static_cast<int32_t>(s % 3600 / 60);
  lt.second = static_cast<int32_t>(s % 60);
  return lt;
}

uint32_t get_time(const str& zone, int year, int month, int day, int hour, int minute, int second) {
  (void)zone;
  if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0;
  uint32_t leap_days = (year - 1969) / 4 - (year - 1901) / 100 + (year - 1601) / 400;
  uint32_t t = static_cast<uint32_t>(year - 1970) * 31536000u + leap_days * 86400u;
  const int* lengths = month_days[leap_year(year) ? 1 : 0];
  uint32_t yday = 0;
  for (int m = 1; m < month; ++m) yday += lengths[m - 1];
  t += 86400u * (yday + day - 1);
  return t + hour * 3600 + minute * 60 + second;
}
