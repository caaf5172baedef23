// Logging an extension in to or out of every ACD queue of its domain in
// which it is an agent.
//
// Stand-in until the ACD subsystem exists: nothing changes. Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

bool acd_login_all(int32_t account);
bool acd_logout_all(int32_t account, bool flag);
