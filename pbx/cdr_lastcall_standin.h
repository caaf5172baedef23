// Stamping an extension's last activity in its `lastcall` column.
//
// Stand-in until the call records subsystem exists: nothing is stamped;
// the call only goes to an observer that tests install. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

// Null in the program, which records nothing; a test sets it to observe
// the calls.
extern void (*lastcall_touch_observer)(int32_t account);

void touch_lastcall(int32_t account);
