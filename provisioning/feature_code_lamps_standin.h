// The busy-lamp state of a feature code (star code) sent to the phones that
// watch it.
//
// Stand-in until the phone buttons exist: nothing is computed or sent; each
// call goes to an observer that tests install (null in the program).
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*feature_code_state_observer)(int32_t account, const str& code, int32_t registration);

// To the given subscription row, or every lamp subscription with 0.
void notify_feature_code_state(int32_t account, const str& code, int32_t registration);
