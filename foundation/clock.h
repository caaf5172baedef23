// clock: the monotonic clock for durations, time-outs and timer due times
// (u64 ns since boot) and the wall clock for shown and stored time stamps
// (u64 ms since 1970), with the unit conversions and their rounding.
//
// Everything here is free of shared state and callable from any thread,
// including signal handlers for clock_ns. media_tick_ns is written once during
// single-threaded start-up and only read afterwards.
//
// Deadlines for timed condition waits are on the MONOTONIC clock, so a change
// of the wall clock neither shortens nor stretches a wait: a condition
// variable that waits on one must be made with
// pthread_condattr_setclock(CLOCK_MONOTONIC).
#pragma once

#include <cstdint>
#include <ctime>

extern uint64_t media_tick_ns;  // RTP clock step of the media side, 10 ms

// Clock ids of clock_gettime_compat.
constexpr int clock_id_realtime = 0;
constexpr int clock_id_monotonic = 1;

// 0, or -1 with errno EINVAL for an unknown id or an unreadable clock.
int clock_gettime_compat(int clock_id, struct timespec* out);

uint64_t clock_ns();  // monotonic ns
inline uint64_t now_ns() { return clock_ns(); }
uint64_t now_ms();  // wall clock, ms since 1970

inline int64_t seconds_to_ns(int s) { return static_cast<int64_t>(s) * 1000000000; }
inline int64_t ms_to_ns(int ms) { return static_cast<int64_t>(ms) * 1000000; }

// Rounding adds half a unit and then truncates toward zero: half up for
// non-negative spans, and anything within half a unit of 0 gives 0.
inline int ns_to_ms_rounded(int64_t ns) { return static_cast<int>((ns + 500000) / 1000000); }
inline int ns_to_s_rounded(int64_t ns) {
  return static_cast<int>((ns + 500000000) / 1000000000);
}
inline int ns_to_us_rounded(int64_t ns) { return static_cast<int>((ns + 500) / 1000); }
inline int ns_to_samples_8k(int64_t ns) { return static_cast<int>(ns / 125000); }

inline int64_t ns_diff(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b); }
inline int ns_diff_ms(uint64_t a, uint64_t b) { return ns_to_ms_rounded(ns_diff(a, b)); }
inline int ns_diff_s(uint64_t a, uint64_t b) { return ns_to_s_rounded(ns_diff(a, b)); }

inline int ms_diff(uint64_t a, uint64_t b) { return static_cast<int>(a - b); }
inline int ms_diff_s(uint64_t a, uint64_t b) { return static_cast<int>(static_cast<int64_t>(a - b) / 1000); }
inline void ms_add_seconds(uint64_t& t, int s) { t += static_cast<int64_t>(s) * 1000; }
inline void ms_add(uint64_t& t, int ms) { t += static_cast<int64_t>(ms); }

// Monotonic now plus ms, normalised; -1 passed as u32 is about 49.7 days.
struct timespec deadline_after_ms(uint32_t ms);
