// Park orbits and call pickup as star codes reach them.
//
// Stand-in until call park and pickup exist: a parked call is a call object
// of kind "orbit" whose `ia` is the orbit's account; no pickup group rings.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The call object parked in the orbit of that name in the user's domain;
// 0 when none (and for an empty name).
int32_t retrieve_parked_call(int32_t user, int32_t leg, const str& orbit);
// The ringing leg the user may pick up; 0 here.
int32_t directed_pickup(int32_t user, int32_t leg, const str& account, int32_t flag);
int32_t undirected_pickup(int32_t user, int32_t leg);
