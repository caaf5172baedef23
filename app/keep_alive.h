// The keep-alive timer: the control side's housekeeping tick, about every 15
// seconds on the wall-clock seconds that are multiples of 15. Each run calls
// the periodic jobs of several subsystems in a fixed order (the scheduled
// stop among them), records the numbers of calls and legs, and arms itself
// again.
//
// The timer is armed on the control timer queue, so its callback runs on
// the callback thread with ctrl_run_mutex held. run_server arms it once
// (10 seconds after the start); from then on only the callback re-arms it.
#pragma once

#include <cstdint>

class timer;

// The process-wide keep-alive timer; never cancelled.
extern timer keep_alive_tick;

// Arms keep_alive_tick to run keep_alive_timer in delay_seconds.
void arm_keep_alive_timer(int32_t delay_seconds);

// The callback. The caller holds ctrl_run_mutex.
void keep_alive_timer();
