#include "pbx/service_flags.h"

int32_t seconds_to_next_quarter_minute(uint64_t wall_seconds) {
  return 15 - static_cast<int32_t>(wall_seconds % 15);
}
