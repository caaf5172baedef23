// Service flags: the schedules are evaluated once the flag logic exists;
// the tick already keeps the keep-alive timer on the 15-second grid.
#include "pbx/service_flags.h"

#include "foundation/clock.h"

int32_t seconds_to_next_quarter_minute(uint64_t wall_seconds) {
  return 15 - static_cast<int32_t>(wall_seconds % 15);
}

int32_t service_flags_tick() { return seconds_to_next_quarter_minute(now_ms() / 1000); }
