// The push notification that wakes a mobile app for a call, posted to the
// push relay.
//
// Stand-in until the relay's HTTP client exists: the line is logged but no
// request is sent; tests observe the calls through app_wakeup_observer,
// null in the program. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Nothing for an empty token.
void send_app_wakeup(int32_t domain, const str& token, const str& message, const str& call_id,
                     const str& number, const str& name);

extern void (*app_wakeup_observer)(int32_t domain, const str& token, const str& message, const str& call_id,
                                   const str& number, const str& name);
