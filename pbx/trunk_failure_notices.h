// Whether a failed trunk call goes on to the next route of its dial plan,
// and the notice that tells the domain's administrators about it.
//
// The trunk's `failover` word decides: "always" counts every failure,
// "only_5xx" codes from 500 up and 408, "except_busy" every code but 486;
// any other word, also none, never counts. No state; control side,
// ctrl_run_mutex held by the caller.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when the failure counts by the trunk's rule; the notice (system
// notification 52) has then been handed over. False sends nothing.
bool notify_trunk_failure(int32_t trunk, int32_t code, const str& number, const str& detail);

// Builds the notice in the web language of the trunk's domain and hands it
// to the system notifications; a non-empty detail follows the wrapped body
// after a line break.
void send_trunk_failure_notice(int32_t trunk, int32_t code, const str& number, const str& detail);
