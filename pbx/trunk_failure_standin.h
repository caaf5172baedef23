// What a failed trunk call may do next, by the trunk's `failover` setting.
//
// Stand-in until the trunk-failure notices exist: the decision only, no
// notification is sent. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "always": yes; "only_5xx": codes from 500 up and 408; "except_busy":
// every code but 486; anything else: no.
bool notify_trunk_failure(int32_t trunk, int32_t code, const str& number, const str& reason);
