// Events to the CSTA monitors of an account when its do-not-disturb or
// forwarding settings change.
//
// Stand-in until the CSTA server exists: nothing is sent. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void csta_dnd_event(int32_t domain, int32_t account, const str& setting, const str& value);
