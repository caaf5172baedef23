// The highest numbers of simultaneous calls of an account and of a trunk,
// kept in their statistics counters.
//
// Stand-in until the per-account and per-trunk statistics exist: nothing
// is counted; each request goes to an observer that tests install (null in
// the program). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

extern void (*call_max_observer)(bool trunk, int32_t id);

void update_account_call_max(int32_t account);
void update_trunk_call_max(int32_t trunk);
