// The periodic evaluation of the service flags' clock schedules.
//
// Stand-in until the service-flag logic exists: no schedule is evaluated;
// the tick only keeps the keep-alive timer on the 15-second grid. Callback
// thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Evaluates the schedule of every service flag in mode "clock" and returns
// the seconds to the next multiple of 15 of the wall clock (1 to 15).
int32_t service_flags_tick();
