// The script event run when the emergency caller number and name of an
// account or a domain change.
//
// Stand-in until the scripting subsystem exists: no script runs. Control
// side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// account_flag 1: an account's change; 0: a domain's.
void eani_change_event(int32_t domain, int32_t account, const str& value, int account_flag);
