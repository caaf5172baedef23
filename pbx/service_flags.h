// Service flags (night and holiday service): the 15-second grid of the
// wall clock their schedules are evaluated on. Pure; any thread.
#pragma once

#include <cstdint>

// Seconds from a wall-clock time (seconds since 1970) to the next multiple
// of 15 seconds: 1 to 15, so a time on a multiple waits a whole 15.
int32_t seconds_to_next_quarter_minute(uint64_t wall_seconds);
