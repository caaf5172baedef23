// The date stamp of a call record: the start date of a call as "yyyymmdd".
//
// Stand-in until the call records subsystem exists: the date is taken in
// UTC, not yet in the account's time zone. No state; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// start: decimal seconds since 1970, optionally a dot and milliseconds.
str cdr_date_stamp(int32_t account, const str& start);
