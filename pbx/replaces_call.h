// An incoming call with Replaces: the new leg takes over a dialog of the
// caller's domain, when the tags match and the caller is a party of that
// call or may pick it up; otherwise the new call ends with 404.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void route_replacing_call(int32_t domain, int32_t user, int32_t cobj, int32_t leg, const str& port,
                          const str& replaces);
