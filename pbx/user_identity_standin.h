// How an account appears in caller identities: the number it shows on
// outside calls.
//
// Stand-in until registrations and caller identity exist: read straight from
// the rows, without display formats or ACD identities. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The account's `ani` setting, else its domain's `ani`.
str get_user_ani(int32_t account);
