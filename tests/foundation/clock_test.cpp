#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

TEST(ClockTest, RoundingOfSpans) {
  struct row {
    int64_t ns;
    int ms, s, us;
  };
  const row rows[] = {
      {0, 0, 0, 0},
      {499999, 0, 0, 500},
      {500000, 1, 0, 500},
      {-600000, 0, 0, -599},
      {-1600000, -1, 0, -1599},
      {1499999999, 1500, 1, 1500000},
      {1500000000, 1500, 2, 1500000},
      {-499, 0, 0, 0},
      {-501, 0, 0, 0},
      {-1501, 0, 0, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.ns);
    EXPECT_EQ(ns_to_ms_rounded(r.ns), r.ms);
    EXPECT_EQ(ns_to_s_rounded(r.ns), r.s);
    EXPECT_EQ(ns_to_us_rounded(r.ns), r.us);
    // The same span as a difference of two clock readings, either side of 0.
    uint64_t base = 5000000000ull;
    EXPECT_EQ(ns_diff_ms(base + r.ns, base), r.ms);
    EXPECT_EQ(ns_diff_s(base + r.ns, base), r.s);
    EXPECT_EQ(ns_diff(base, base + r.ns), -r.ns);
  }
  EXPECT_EQ(ns_to_samples_8k(20000000), 160);
  EXPECT_EQ(ns_to_samples_8k(124999), 0);
  EXPECT_EQ(seconds_to_ns(3), 3000000000ll);
  EXPECT_EQ(seconds_to_ns(INT_MAX), 2147483647000000000ll);
  EXPECT_EQ(ms_to_ns(-2), -2000000ll);
}

TEST(ClockTest, WallClockMilliseconds) {
  EXPECT_EQ(ms_diff_s(10000, 11500), -1);
  EXPECT_EQ(ms_diff_s(11500, 10000), 1);
  EXPECT_EQ(ms_diff_s(10000, 10999), 0);
  EXPECT_EQ(ms_diff(10000, 10250), -250);
  uint64_t t = 1000;
  ms_add_seconds(t, 5);
  EXPECT_EQ(t, 6000u);
  ms_add_seconds(t, -2);
  EXPECT_EQ(t, 4000u);
  ms_add(t, -1500);
  EXPECT_EQ(t, 2500u);

  time_t before = time(nullptr);
  uint64_t ms = now_ms();
  time_t after = time(nullptr);
  EXPECT_GE(ms / 1000, static_cast<uint64_t>(before));
  EXPECT_LE(ms / 1000, static_cast<uint64_t>(after));
}

TEST(ClockTest, ClockIds) {
  struct timespec ts;
  EXPECT_EQ(clock_gettime_compat(clock_id_realtime, &ts), 0);
  EXPECT_EQ(clock_gettime_compat(clock_id_monotonic, &ts), 0);
  for (int bad : {2, -1, 7}) {
    errno = 0;
    EXPECT_EQ(clock_gettime_compat(bad, &ts), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  uint64_t a = clock_ns();
  uint64_t b = now_ns();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0u);
}

// Deadlines are on the monotonic clock and normalised.
TEST(ClockTest, DeadlineAfterMs) {
  for (uint32_t ms : {0u, 1u, 999u, 1000u, 1999u, 4294967295u}) {
    SCOPED_TRACE(ms);
    uint64_t before = clock_ns();
    struct timespec d = deadline_after_ms(ms);
    uint64_t after = clock_ns();
    EXPECT_GE(d.tv_nsec, 0);
    EXPECT_LT(d.tv_nsec, 1000000000L);
    uint64_t at = static_cast<uint64_t>(d.tv_sec) * 1000000000ull + d.tv_nsec;
    uint64_t span = static_cast<uint64_t>(ms) * 1000000ull;
    EXPECT_GE(at, before + span);
    EXPECT_LE(at, after + span);
  }
}

}  // namespace
