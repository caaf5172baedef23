// Sending a call object to a dialled number.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// user: on whose behalf (0 for none); dial_plan: a dial_plan row (0 allowed).
void dial_number(int32_t user, int32_t dial_plan, int32_t cobj, const str& number);
