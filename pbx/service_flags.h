// Service flags (night and holiday service) and their clock schedules.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Seconds from a wall-clock time (seconds since 1970) to the next multiple
// of 15 seconds: 1 to 15, so a time on a multiple waits a whole 15.
int32_t seconds_to_next_quarter_minute(uint64_t wall_seconds);

// Evaluates the schedule of every service flag in mode "clock" and returns
// the seconds to the next multiple of 15 of the wall clock (1 to 15).
int32_t service_flags_tick();
