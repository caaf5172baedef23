// Time zones and local time.
//
// The system keeps its own table of named zones for its tenants. Until that
// table is built, this module knows the one zone every table holds, "GMT":
// every zone name, the empty one included, gives UTC. Pure functions; any
// thread may call them.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// A broken-down local time.
struct local_time {
  int32_t offset;  // seconds east of UTC in effect at that moment
  int32_t year;    // e.g. 2024
  int32_t wday;    // 0 Sunday ... 6 Saturday
  int32_t month;   // 1 to 12
  int32_t day;     // 1 to 31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t week;  // (days since 1970-01-01 + 4) / 7: weeks start on Sunday
};

// Local time of a UTC time (seconds since 1970) in the named zone.
local_time get_localtime3(uint32_t time, const str& zone);

// UTC seconds of a local date and time in the named zone; 0 unless
// 2000 <= year <= 2099 and the other fields are in range (the day is not
// checked against the month: 30 February is 2 March).
uint32_t get_time(const str& zone, int year, int month, int day, int hour, int minute, int second);
