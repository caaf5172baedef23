#include "server/core/media_cpu.h"

#include <gtest/gtest.h>

#include "bus/setting_numbers.h"
#include "tests/server/core/media_fixture.h"

namespace media_test {
namespace {

constexpr uint64_t ms = 1000000;

class cpu_meter : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    media_cpu = media_cpu_meter();
    now = 1000000 * ms;
  }
  void TearDown() override {
    media_cpu = media_cpu_meter();
    media_fixture::TearDown();
  }
  // One pass of the loop: busy ms of work, then idle ms of waiting.
  void pass(uint64_t busy, uint64_t idle) {
    uint64_t previous = now;
    uint64_t start = now + busy;
    uint64_t end = start + idle;
    performance_statistics(previous, start, end);
    now = end;
  }
  // Sets the load, then one sample of the given load in hundredths.
  void sample_at(int32_t load, int32_t sample) {
    media_cpu.load = load;
    pass(static_cast<uint64_t>(sample) * 20000, static_cast<uint64_t>(10000 - sample) * 20000);
  }
  uint64_t now = 0;
};

TEST_F(cpu_meter, LimitAndPercentArithmetic) {
  struct {
    int32_t p, limit;
  } limits[] = {{50, 87}, {0, 75}, {80, 95}, {90, 97}, {99, 99}, {100, 100}};
  for (const auto& c : limits) EXPECT_EQ(overload_limit(c.p), c.limit) << c.p;
  struct {
    int32_t load, percent;
  } percents[] = {{0, 0}, {49, 0}, {50, 1}, {1250, 13}, {9949, 99}, {9950, 100}, {10000, 100}};
  for (const auto& c : percents) {
    media_cpu.load = c.load;
    EXPECT_EQ(srv_cpu_percent(), c.percent) << c.load;
  }
}

TEST_F(cpu_meter, SamplesCover200Ms) {
  // The first call after start changes nothing.
  uint64_t zero = 0, start = now + 150 * ms, end = now + 190 * ms;
  performance_statistics(zero, start, end);
  EXPECT_EQ(media_cpu.busy_total, 0);
  // Bad intervals are ignored.
  uint64_t p = now, s2 = now - ms, e = now + ms;
  performance_statistics(p, s2, e);
  EXPECT_EQ(media_cpu.idle_total, 0);
  // 199 ms collect; the wait that reaches 200 ms takes the sample.
  pass(100 * ms, 99 * ms);
  EXPECT_EQ(media_cpu.load, 0);
  EXPECT_EQ(media_cpu.busy_total, static_cast<int64_t>(100 * ms));
  pass(0, 1 * ms);
  EXPECT_EQ(media_cpu.load, (5000 + 4) / 8);
  EXPECT_EQ(media_cpu.busy_total, 0);
  // A full-load sample on a load of 0.
  media_cpu.load = 0;
  pass(200 * ms, 0);
  EXPECT_EQ(media_cpu.load, 1250);
  EXPECT_EQ(srv_cpu_percent(), 13);
}

// Above p + (100 - p) * 3 / 4 the sending leg with the smallest Call-ID is
// dropped, one at most every 2 s.
TEST_F(cpu_meter, OverloadDropsOneCallAtATime) {
  put_setting(reg_performance_limit, s("50"));
  make_leg(3, "b-call").sending = true;
  make_leg(1, "a-call").sending = true;
  make_leg(2, "0-silent");  // smallest, but not sending

  sample_at(8700, 8700);  // exactly at the limit
  EXPECT_EQ(media_cpu.load, 8700);
  EXPECT_TRUE(hangups().empty());

  sample_at(8800, 10000);
  ASSERT_EQ(hangups().size(), 1u);
  EXPECT_EQ(hangups()[0].first, 1);
  EXPECT_EQ(hangups()[0].second, "resource");
  EXPECT_EQ(t(call_port_at(1)->reason_header), "Preemption;cause=3;text=\"Resouce Exhaustion\"");
  const uint64_t first_drop = media_cpu.last_drop;
  EXPECT_EQ(first_drop, now);

  // Within 2000 ms (rounded) of the drop: nothing, however high the load.
  now = first_drop + 2000 * ms + ms / 2 - 1 - 200 * ms;
  sample_at(10000, 10000);
  EXPECT_EQ(hangups().size(), 1u);
  now = first_drop + 2000 * ms + ms / 2 - 200 * ms;
  sample_at(10000, 10000);
  ASSERT_EQ(hangups().size(), 2u);
  EXPECT_EQ(hangups()[1].first, 3);
  EXPECT_EQ(hangups()[1].second, "resource");

  // Nobody sends any more: nothing dropped, the hold-off not restarted.
  const uint64_t second_drop = media_cpu.last_drop;
  now += 5000 * ms;
  sample_at(10000, 10000);
  EXPECT_EQ(hangups().size(), 2u);
  EXPECT_EQ(media_cpu.last_drop, second_drop);
  // The next sample after a leg starts sending drops it.
  call_port_at(2)->sending = true;
  sample_at(10000, 10000);
  ASSERT_EQ(hangups().size(), 3u);
  EXPECT_EQ(hangups()[1].first, 2);  // by port index
  EXPECT_EQ(hangups()[2].first, 3);
}

TEST_F(cpu_meter, SettingDecidesTheHeight) {
  make_leg(1, "a").sending = true;
  struct {
    const char* setting;
    int32_t load_before;
    bool drops;
  } cases[] = {
      {"", 7400, false},    // empty: 75 %
      {"", 7600, true},
      {"abc", 7600, true},  // not a number: 0, so 75 %
      {"90", 9700, false},
      {"90", 9750, true},
      {"100", 10000, false},  // 100 turns the hang-up off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.load_before));
    put_setting(reg_performance_limit, s(c.setting));
    wipe_call_port(1);  // a leg not yet hung up
    make_leg(1, "a").sending = true;
    media_cpu.last_drop = 0;
    sample_at(c.load_before, c.load_before);
    EXPECT_EQ(!hangups().empty(), c.drops);
  }
}

}  // namespace
}  // namespace media_test
