// The longest call a domain allows, the test for connected states, and the
// sweep that removes legs which outlived it: each leg older than the
// domain's maximum call duration plus 600 s (8 hours without a maximum) is
// logged as "Removing expired call" with a dump of its cells, which is also
// written to "expired-<leg row>.txt", and removed.
//
// Control side only (ctrl_run_mutex held); the sweep runs after each
// deletion of a call object.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The domain's max_call_duration when above 0, else the system setting (s);
// 0: no maximum.
int32_t get_max_call_duration(int32_t domain);
// "connected", "holding" and "onhold", compared exactly.
bool is_connected_state(const str& state);
// The cells of a leg as the dump shows them: "label: value\r\n" per cell.
str leg_status_dump(int32_t leg);
void expire_stale_legs();
// expire_stale_legs with the wall clock given (ms since 1970).
void expire_stale_legs_at(uint64_t now);
