#include "pbx/call_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/notification_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

std::vector<std::string> notified;

class call_limits : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    other = named_domain("b.example");
    notified.clear();
    // A threshold of 0 notifies on every evaluation, so each one is seen.
    domains.set(d, col_domains_max_trunk_notify, str("0"), false, false);
    system_notification_observer = [](const system_notification& note) {
      notified.push_back(n(note.domain) + " " + t(note.text));
    };
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    routing_world::TearDown();
  }

  // Call objects of a domain, each with one leg; trunk legs when a trunk
  // is named, inbound when asked.
  void calls(int32_t domain, int count, const char* trunk = "", bool inbound = false) {
    for (int i = 0; i < count; ++i) {
      int32_t c = call(domain, "<sip:1@x>", "<sip:2@x>", ("c" + n(cobjs.row_count() + 1)).c_str());
      int32_t l = leg(c, 0, inbound, n(legs.row_count() + 1).c_str());
      legs.set(l, col_legs_trunk, str(trunk), false, false);
    }
  }

  int32_t d = 0, other = 0;
};

TEST_F(call_limits, EachCeilingRefusesOnlyBeyondItself) {
  struct row_case {
    const char* name;
    const char* system_max;
    const char* domain_max;
    const char* trunk_max;
    int own_calls, other_calls, trunk_legs;
    int additional;
    bool trunk;
    bool expected;
    const char* line;  // expected log line, "" for none
  };
  const row_case cases[] = {
      {"no limits", "", "", "", 5, 5, 3, 1, true, true, ""},
      {"system: reaching is allowed", "10", "", "", 4, 5, 0, 1, false, true, ""},
      {"system: beyond is refused", "10", "", "", 5, 5, 0, 1, false, false,
       "System has already 10 calls, rejecting additional 1 calls because of maximum 10"},
      {"system: several additional", "10", "", "", 3, 3, 0, 5, false, false,
       "System has already 6 calls, rejecting additional 5 calls because of maximum 10"},
      {"system: leading blanks", "  7", "", "", 4, 3, 0, 1, false, false,
       "System has already 7 calls, rejecting additional 1 calls because of maximum   7"},
      {"domain: zero refuses everything", "", "0", "", 0, 0, 0, 1, false, false,
       "Domain a.example has already 0 calls, rejecting additional 1 calls because of maximum 0"},
      {"domain: other domains do not count", "", "2", "", 1, 9, 0, 1, false, true, ""},
      {"domain: text that is no number", "", "many", "", 0, 0, 0, 1, false, false,
       "Domain a.example has already 0 calls, rejecting additional 1 calls because of maximum many"},
      {"trunk: non-trunk call never asks", "", "", "2", 2, 0, 2, 1, false, true, ""},
      {"trunk: reaching is allowed", "", "", "2", 1, 0, 1, 1, true, true, ""},
      {"trunk: beyond is refused", "", "", "2", 2, 0, 2, 1, true, false,
       "Domain a.example has already 2 trunk calls, rejecting additional call because of maximum 2"},
      {"system limit ends the check first", "1", "0", "0", 1, 0, 1, 1, true, false,
       "System has already 1 calls, rejecting additional 1 calls because of maximum 1"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    cobjs.clear();
    legs.clear();
    notified.clear();
    setting(reg_max_calls, c.system_max);
    domains.set(d, col_domains_max_calls, str(c.domain_max), false, false);
    domains.set(d, col_domains_max_trunk_calls, str(c.trunk_max), false, false);
    calls(d, c.trunk_legs, "3");
    calls(d, c.own_calls - c.trunk_legs);
    calls(other, c.other_calls, "3");
    log_capture log(9);
    EXPECT_EQ(check_call_limits(d, c.additional, c.trunk), c.expected);
    std::vector<std::string> lines = log.texts();
    if (*c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // Only a trunk call that passed the other ceilings is counted and
    // offered to the threshold notification.
    const bool reached_trunk =
        c.trunk && *c.trunk_max && (!*c.line || std::string(c.line).find("trunk calls") != std::string::npos);
    EXPECT_EQ(notified.size(), reached_trunk ? 1u : 0u);
  }
}

TEST_F(call_limits, TrunkThresholdSeesTheCountsWithTheNewCall) {
  domains.set(d, col_domains_max_trunk_calls, str("10"), false, false);
  calls(d, 2, "3", true);
  calls(d, 1, "4", false);
  calls(d, 1);  // no trunk
  EXPECT_TRUE(check_call_limits(d, 1, true));
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0], n(d) + " Domain a.example has reached 4 trunk calls (threshold is 0, inbound 2, outbound 1)");
}

}  // namespace
