// The media thread's smoothed CPU load.
//
// Stand-in until the CPU meter exists: the load reads as 0 unless a test
// sets cpu_meter_standin_percent. Any server thread.
#pragma once

#include <cstdint>

extern int32_t cpu_meter_standin_percent;

// Whole percent, 0 to 100.
int32_t srv_cpu_percent();
