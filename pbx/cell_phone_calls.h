// A user's cell phone calling in over a trunk to its own extension or an
// auto attendant: the cell-phone menu, or a hang-up and call-back.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "db/accounts/account_ref.h"
#include "foundation/name_addr.h"

bool is_cell_phone_call(int32_t domain, int32_t user, int32_t trunk, const account_ref& destination);
void route_cell_phone_call(int32_t domain, int32_t user, int32_t cobj, const name_addr& caller);
