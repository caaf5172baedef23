// The HTTP date text of a time, as the registrar's Date header carries it.
//
// Stand-in until the system maintenance's date texts exist: the plain GMT
// form. Pure function; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "%s, %d %s %d %02d:%02d:%02d GMT" of seconds since 1970.
str http_date(int64_t seconds);
