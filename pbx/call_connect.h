// Committing a call to one leg: ending the others and joining a leg of
// another call.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason);
// joining: the leg whose ref still names its former call; target: a leg of
// cobj it is connected to.
void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t target);
