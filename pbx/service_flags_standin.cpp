#include "pbx/service_flags_standin.h"

#include "foundation/clock.h"
#include "pbx/service_flags.h"

int32_t service_flags_tick() { return seconds_to_next_quarter_minute(now_ms() / 1000); }
