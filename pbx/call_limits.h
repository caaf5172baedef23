// The ceilings on the number of calls: of the whole system (setting
// max_calls), of a domain (its `max_calls`) and, for calls over a trunk, of
// the domain's trunk legs (its `max_trunk_calls`). Asked before new call
// objects are made; the caller refuses what does not fit.
//
// Stateless; control side (ctrl_run_mutex held, so the counts and the call
// objects made after the check are not interleaved with other calls).
#pragma once

#include <cstdint>

// True when `additional` more calls fit every ceiling; an empty ceiling is
// no limit and reaching a ceiling exactly is allowed. The first ceiling
// exceeded is logged and ends the check. Only trunk calls consult the trunk
// ceiling and its threshold notification.
bool check_call_limits(int32_t domain, int32_t additional, bool trunk);
