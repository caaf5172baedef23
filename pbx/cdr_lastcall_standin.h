// Stamping an extension's last activity in its `lastcall` column.
//
// Stand-in until the call records subsystem exists: counts the calls per
// account. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

extern std::map<int32_t, int> lastcall_touches;

void touch_lastcall(int32_t account);
