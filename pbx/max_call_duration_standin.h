// The longest a call of a domain may last.
//
// Stand-in until call control exists: the domain's max_call_duration when
// above 0, else the system setting. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Seconds.
int32_t get_max_call_duration(int32_t domain_id);
