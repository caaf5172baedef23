// Timed flags: a cell that is "true" (on without end), empty (off), or an
// expiry time "%d.%03d" (seconds since 1970 and milliseconds), a blank and
// the duration asked for (on until the expiry). Used for packet capture of
// extensions and trunks.
//
// Pure functions of the value and the wall clock; any thread may call them.
#pragma once

#include "foundation/str.h"

// "true" is on; any other value is on only while its expiry lies ahead.
bool timed_flag_active(const str& value);
// A decimal number of seconds becomes "expiry duration"; other values stay.
str timed_flag_value(const str& value);
