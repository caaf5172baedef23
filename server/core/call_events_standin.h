// Up messages about call legs that the dialog-state handler posts.
//
// Stand-in until the call-event builders exist: out_hangup builds and
// posts kind 18 as they will. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Kind 18: the leg of that port index ended, how, and its quality report.
void out_hangup(int32_t port, const str& hangup_type, const str& quality_report);
