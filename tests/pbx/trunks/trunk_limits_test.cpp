#include "pbx/trunks/trunk_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "mail/notification_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

std::vector<std::string> notes;

class trunk_limits : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    other = named_domain("b.example");
    notes.clear();
    system_notification_observer = [](const system_notification& note) {
      notes.push_back(n(note.domain) + " " + n(note.setting) + " " + t(note.subject) + ": " + t(note.text));
    };
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    routing_world::TearDown();
  }

  // One call object of the domain carrying the given legs ("" no trunk).
  void call_with(int32_t domain, std::initializer_list<std::pair<const char*, bool>> trunk_legs) {
    int32_t c = call(domain, "<sip:1@x>", "<sip:2@x>", ("c" + n(cobjs.row_count() + 1)).c_str());
    for (const auto& [trunk, inbound] : trunk_legs) {
      int32_t l = leg(c, 0, inbound, n(legs.row_count() + 1).c_str());
      legs.set(l, col_legs_trunk, str(trunk), false, false);
    }
  }

  int32_t d = 0, other = 0;
};

TEST_F(trunk_limits, CountsLegsNotCallsOfTheDomainOnly) {
  call_with(d, {{"3", true}, {"4", false}});  // a call forwarded between two trunks
  call_with(d, {{"lo", false}, {"", false}});
  call_with(other, {{"3", true}});            // this domain's trunk, another domain's call
  int32_t total = 0, in = 0, out = 0;
  count_trunk_calls(d, total, in, out);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 2);
}

TEST_F(trunk_limits, OutboundCeilingAndThreshold) {
  struct row_case {
    const char* name;
    const char* max_calls;
    const char* max_notify;
    int trunk_legs;
    bool allowed;
    const char* log;   // "" for none
    const char* note;  // "" for none
  };
  const row_case cases[] = {
      {"third call refused", "2", "", 2, false,
       "Domain a.example has already 2 trunk calls, rejecting additional outbound call because of maximum 2", ""},
      {"second call allowed", "2", "", 1, true, "", ""},
      {"no ceiling: no count, no notice", "", "1", 5, true, "", ""},
      {"notice even when allowed", "10", "3", 2, true, "",
       "Domain a.example has reached 3 trunk calls (threshold is 3, inbound 0, outbound 2)"},
      {"below the threshold", "10", "4", 2, true, "", ""},
      {"ceiling that is no number refuses", "many", "", 0, false,
       "Domain a.example has already 0 trunk calls, rejecting additional outbound call because of maximum many", ""},
      {"threshold that is no number always notifies", "10", "x", 0, true, "",
       "Domain a.example has reached 1 trunk calls (threshold is x, inbound 0, outbound 0)"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    cobjs.clear();
    legs.clear();
    notes.clear();
    domains.set(d, col_domains_max_trunk_calls, str(c.max_calls), false, false);
    domains.set(d, col_domains_max_trunk_notify, str(c.max_notify), false, false);
    for (int i = 0; i < c.trunk_legs; ++i) call_with(d, {{"3", false}});
    log_capture log(9);
    EXPECT_EQ(trunk_call_limit_ok(d), c.allowed);
    std::vector<std::string> lines = log.texts();
    if (*c.log) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.log);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    if (*c.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], n(d) + " " + n(reg_email_trunk_calls) + " Trunk call threshold: " + c.note);
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

}  // namespace
