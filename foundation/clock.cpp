#include "foundation/clock.h"

#include <cerrno>

uint64_t media_tick_ns = 10000000;

int clock_gettime_compat(int clock_id, struct timespec* out) {
  clockid_t platform;
  if (clock_id == clock_id_realtime) {
    platform = CLOCK_REALTIME;
  } else if (clock_id == clock_id_monotonic) {
    platform = CLOCK_MONOTONIC;
  } else {
    errno = EINVAL;
    return -1;
  }
  if (clock_gettime(platform, out) != 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

uint64_t clock_ns() {
  struct timespec ts;
  if (clock_gettime_compat(clock_id_monotonic, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t now_ms() {
  struct timespec ts;
  if (clock_gettime_compat(clock_id_realtime, &ts) != 0) return 0;
  // Milliseconds truncated from microseconds, as the time of day gives them.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000) / 1000u;
}

struct timespec deadline_after_ms(uint32_t ms) {
  struct timespec ts;
  if (clock_gettime_compat(clock_id_monotonic, &ts) != 0) ts = {0, 0};
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_nsec -= 1000000000L;
    ts.tv_sec += 1;
  }
  return ts;
}
