// A domain's time zone and the local calendar day of a moment in a zone.
//
// Stand-in until system maintenance exists: the zone is the domain's `tz`
// cell, else the system setting `timezone`; the day comes from the zone
// table of system/time_zone_standin.h. Control side for domain_timezone (it reads
// the tables); local_date_yyyymmdd is a pure function for any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The domain's time zone name, else the system's.
str domain_timezone(int32_t domain);
// The local date of the moment (seconds since 1970) in the zone, "yyyymmdd".
str local_date_yyyymmdd(uint32_t seconds, const str& zone);
