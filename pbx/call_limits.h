// The system, domain and trunk limits on concurrent calls.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// True when `calls` more calls fit.
bool check_call_limits(int32_t domain, int32_t calls, bool trunk);
