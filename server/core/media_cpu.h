// The media CPU meter: what share of the media thread's time goes into work
// rather than waiting, smoothed, and the overload hang-up that ends one call
// at a time while the load stays far above the setting performance_limit.
//
// The meter is owned by the media thread and written only by it, with
// srv_run_mutex held; srv_cpu_percent may be read from any thread.
#pragma once

#include <cstdint>

struct media_cpu_meter {
  int64_t busy_total = 0;  // ns of work collected since the last sample
  int64_t idle_total = 0;  // ns of waiting collected since the last sample
  int32_t load = 0;        // smoothed, hundredths of a percent (0-10000)
  uint64_t last_drop = 0;  // monotonic ns of the last overload hang-up, 0 never
};
extern media_cpu_meter media_cpu;

// After every wait of the media loop: the end of the previous wait, the
// start and the end of this one, all monotonic ns.
void performance_statistics(uint64_t& previous_end, uint64_t& start, uint64_t& end);

// The smoothed load in whole percent, 0-100.
int32_t srv_cpu_percent();

// The load (in whole percent) above which running calls are dropped, for
// the setting's percentage p: p + (100 - p) * 3 / 4.
int32_t overload_limit(int32_t performance_limit);
