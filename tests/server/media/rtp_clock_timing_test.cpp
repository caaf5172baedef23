#include <gtest/gtest.h>

#include "server/media/rtp_clock.h"

namespace {

constexpr uint64_t ms = 1000000;

TEST(rtp_clock_timing, StartsTenMillisecondsAhead) {
  uint64_t due = 0;
  EXPECT_EQ(next_clock_arm_time(due, 1000 * ms), 1010 * ms);
  EXPECT_EQ(due, 1010 * ms);
}

TEST(rtp_clock_timing, OnTimeTicksStayOnTheGrid) {
  uint64_t due = 1010 * ms;
  EXPECT_EQ(next_clock_arm_time(due, 1010 * ms + 300000), 1020 * ms);
  EXPECT_EQ(next_clock_arm_time(due, 1020 * ms), 1030 * ms);
}

TEST(rtp_clock_timing, ThirtyLateCatchesUpWithThreeImmediateTicks) {
  uint64_t due = 1010 * ms;
  uint64_t now = 1040 * ms;  // the tick due at 1010 runs 30 ms late
  int immediate = 0;
  for (;;) {
    const uint64_t at = next_clock_arm_time(due, now);
    if (at != now) {
      EXPECT_EQ(at, 1050 * ms);  // back on the grid
      break;
    }
    ++immediate;
    ASSERT_LT(immediate, 10);
  }
  EXPECT_EQ(immediate, 3);
}

TEST(rtp_clock_timing, SixtyLateResynchronises) {
  uint64_t due = 1010 * ms;
  const uint64_t now = 1070 * ms;
  EXPECT_EQ(next_clock_arm_time(due, now), now);
  EXPECT_EQ(due, now + 10 * ms);
  EXPECT_EQ(next_clock_arm_time(due, now), now + 20 * ms);
  EXPECT_EQ(due, now + 20 * ms);
}

}  // namespace
