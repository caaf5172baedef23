// Who a call object belongs to: the account and the kind word that presence
// and dialog state show for it.
//
// Stand-in until presence exists: the call object's iu and type cells are
// written, nothing is published. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void cobj_assign_user(int32_t cobj, int32_t user, const str& kind, int32_t leg);
