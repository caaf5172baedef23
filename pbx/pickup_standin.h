// Call pickup by a user: the ringing leg of a named account that the user
// may take.
//
// Stand-in until hunt groups, call park and system calls exist: no call is
// ever offered for pickup. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// 0 when none or not permitted.
int32_t directed_pickup(int32_t user, int32_t picking_leg, const str& account_name, bool flag);
