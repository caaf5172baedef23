// Call admission limits: the flood guard's one-second window and ring, and
// the CPU limit with its log line and administrator e-mail.
#include "server/transport/admission_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "bus/setting_numbers.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

constexpr uint64_t ms = 1000000;

class AdmissionLimits : public server_fixture {
 protected:
  // Each test starts far after every time the ring may still hold.
  static uint64_t fresh_start() {
    static uint64_t start = 1000000 * ms;
    start += 100000 * ms;
    return start;
  }
};

TEST_F(AdmissionLimits, FloodGuardWindow) {
  const uint64_t t0 = fresh_start();
  settings[reg_max_udp_invite] = str("5");
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(invite_rate_exceeded_at(t0 + i * 50 * ms));
  }
  EXPECT_TRUE(invite_rate_exceeded_at(t0 + 300 * ms));
  EXPECT_TRUE(invite_rate_exceeded_at(t0 + 999 * ms));
  EXPECT_FALSE(invite_rate_exceeded_at(t0 + 1000 * ms));  // the first has aged out
  EXPECT_TRUE(invite_rate_exceeded_at(t0 + 1001 * ms));
}

TEST_F(AdmissionLimits, FloodGuardSettings) {
  uint64_t t0 = fresh_start();
  settings[reg_max_udp_invite] = str("0");
  for (int i = 0; i < 500; i++) ASSERT_FALSE(invite_rate_exceeded_at(t0));
  settings[reg_max_udp_invite] = str();
  EXPECT_FALSE(invite_rate_exceeded_at(t0));
  settings[reg_max_udp_invite] = str("-3");
  EXPECT_TRUE(invite_rate_exceeded_at(t0));

  // Nothing was recorded above, and the ring caps a large limit.
  settings[reg_max_udp_invite] = str("1000");
  for (int i = 0; i < 254; i++) ASSERT_FALSE(invite_rate_exceeded_at(t0 + i * ms)) << i;
  EXPECT_TRUE(invite_rate_exceeded_at(t0 + 254 * ms));
  // After the window every slot is free again, across the wrap of the ring.
  t0 += 5000 * ms;
  for (int i = 0; i < 254; i++) ASSERT_FALSE(invite_rate_exceeded_at(t0 + i * ms)) << i;
  EXPECT_TRUE(invite_rate_exceeded_at(t0 + 300 * ms));
}

TEST_F(AdmissionLimits, CpuLimit) {
  log_capture log(2);
  struct row {
    const char* limit;
    int32_t load;
    bool refused;
  };
  const row rows[] = {{"", 100, false},  {"0", 100, false}, {"100", 100, false}, {"-5", 100, false},
                      {"80", 80, false}, {"80", 81, true},  {"99", 100, true},   {"1", 2, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.limit) + " at " + std::to_string(r.load));
    calls.clear();
    log.reset();
    settings[reg_performance_limit] = str(r.limit);
    media_cpu.load = (r.load) * 100;
    EXPECT_EQ(cpu_limit_exceeded(str("<sip:a@h>"), str("<sip:b@h>")), r.refused);
    EXPECT_EQ(calls_of("out_admin_email").size(), r.refused ? 1u : 0u);
    EXPECT_EQ(log.has("CPU usage " + std::to_string(r.load) + " exceeded limit " + std::string(r.limit) +
                          ", rejecting incoming call",
                      2),
              r.refused);
  }
  calls.clear();
  settings[reg_performance_limit] = str("80");
  media_cpu.load = (95) * 100;
  callid_ports.emplace(str("x"), 3);
  ASSERT_TRUE(cpu_limit_exceeded(str("<sip:a@h>"), str("<sip:b@h>")));
  auto mail = calls_of("out_admin_email");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].arguments, (std::vector<std::string>{
                                   "0", "email_cpu_limit", "CPU Limit",
                                   "CPU meter shows 95, which is over the threshold of 80. Therefore, a new call from "
                                   "<sip:a@h> to <sip:b@h> has been rejected. There are currently 1 call legs on the "
                                   "system.",
                                   ""}));
}

}  // namespace
