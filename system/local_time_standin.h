// The local time of a wall-clock second as the one text that the date
// formatters take apart.
//
// Stand-in until system maintenance exists: built on get_localtime3, whose
// zone table so far knows only GMT. Pure function; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "year month day hh:mm:ss weekday": month, day, hour, minute and second two
// digits each, weekday 0 (Sunday) to 6.
str local_time_text(uint32_t seconds, const str& zone);
