// Up message of a call leg's end (kind 18).
//
// Stand-in until the call event builders exist: reports its arguments to
// the stand-in observer and posts nothing. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void out_hangup(int32_t port, const str& reason, const str& report);
