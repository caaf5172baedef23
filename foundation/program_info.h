// What the running program tells about itself: its version and platform,
// the date and time it was built, and whether it runs detached from the
// terminal.
//
// The version texts are constants. daemon_mode is set once by the command
// line pass on the initial thread before anything else runs and only read
// afterwards, from any layer.
#pragma once

#include "foundation/str.h"

extern const char tellmar_version[];
extern const char tellmar_platform[];
str build_date();  // "Jan 5 2025": month abbreviation, day, year
str build_time();  // "hh:mm:ss"

extern bool daemon_mode;  // false with --no-daemon
