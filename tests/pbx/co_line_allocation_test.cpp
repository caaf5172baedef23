// CO-line allocation: which line a call on a trunk gets (seized by the
// caller, free, picked by an inbound URI parameter), which it may never get
// (busy, seized by another, the wrong direction, another trunk's), and the
// busy notice.
#include "pbx/co_line_allocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "mail/notification_standin.h"
#include "pbx/trunks/co_lines.h"
#include "tests/pbx/call_fixture.h"

namespace call_test {
namespace {

std::vector<std::string>& notices() {
  static std::vector<std::string> v;
  return v;
}

// A seizure made just now, which has not expired.
std::string seized_now() {
  const str text = co_line_time_text(now_ns());
  return std::string(text.data(), static_cast<size_t>(text.length()));
}

class co_line_allocation : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    notices().clear();
    system_notification_observer = [](const system_notification& n) {
      notices().push_back(std::to_string(n.domain) + "|" + std::to_string(n.setting) + "|" + t(n.subject) + "|" +
                          t(n.text));
    };
    d = domain();
    tr = row(trunks, {{&col_trunks_name, "carrier"}, {&col_trunks_domain, n(d)}});
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    call_world::TearDown();
  }

  // A line of the trunk with its account named `name`.
  int32_t line(int32_t trunk, const char* name, std::initializer_list<std::pair<const str*, std::string>> cells = {}) {
    int32_t l = row(colines, {{&col_colines_trunk, n(trunk)}});
    for (const auto& [column, value] : cells) colines.set(l, *column, str(value.c_str()), false, false);
    int32_t a = row(users, {{&col_users_type, "colines"}, {&col_users_id, n(l)}, {&col_users_domain, n(d)}});
    int32_t alias = row(user_alias, {{&col_user_alias_name, name}, {&col_user_alias_user, n(a)}});
    users.set(a, col_users_alias, str::str_int(alias), false, false);
    return l;
  }

  int32_t allocate(int32_t trunk, const char* excluded, int32_t user, bool& ok, const char* to = "<sip:100@h>") {
    int32_t got = -1;
    ok = allocate_co_line(trunk, str(excluded), got, user, uri(str("sip:dest@h")), name_addr(str(to)),
                          name_addr(str("<sip:c@h>")));
    return got;
  }

  int32_t d = 0, tr = 0;
};

TEST_F(co_line_allocation, a_trunk_without_lines_is_not_restricted) {
  bool ok = false;
  EXPECT_EQ(allocate(tr, "i", 7, ok), 0);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(notices().empty());
}

TEST_F(co_line_allocation, the_callers_seized_line_then_the_first_free_usable_one) {
  const int32_t busy = line(tr, "101", {{&col_colines_leg, "12"}});
  const int32_t others = line(tr, "102", {{&col_colines_user, "8"}, {&col_colines_ts, seized_now()}});
  const int32_t in_only = line(tr, "103", {{&col_colines_type, "i"}});
  const int32_t free_line = line(tr, "104", {{&col_colines_leg, "0"}});
  const int32_t mine = line(tr, "105", {{&col_colines_user, "7"}, {&col_colines_ts, seized_now()}});
  bool ok = false;
  EXPECT_EQ(allocate(tr, "i", 7, ok), mine);  // seized by the caller
  EXPECT_TRUE(ok);
  EXPECT_EQ(allocate(tr, "i", 9, ok), free_line);  // not busy, not another's, not incoming-only
  EXPECT_EQ(allocate(tr, "o", 9, ok), in_only);    // an incoming call may use it
  EXPECT_EQ(allocate(tr, "i", 0, ok), free_line);
  (void)busy, (void)others;
}

TEST_F(co_line_allocation, a_line_seized_on_another_trunk_carries_no_call_over_this_one) {
  const int32_t other_trunk = row(trunks, {{&col_trunks_name, "other"}});
  line(other_trunk, "201", {{&col_colines_user, "7"}, {&col_colines_ts, seized_now()}});
  const int32_t own = line(tr, "101");
  bool ok = false;
  EXPECT_EQ(allocate(tr, "i", 7, ok), own);
  EXPECT_TRUE(ok);
}

TEST_F(co_line_allocation, an_inbound_parameter_picks_its_line) {
  const int32_t first = line(tr, "101");
  const int32_t second = line(tr, "102", {{&col_colines_in, "line"}, {&col_colines_iv, "2"}, {&col_colines_ih, "to"}});
  struct pick {
    const char* to;
    int32_t expected;
  };
  const pick picks[] = {{"<sip:100@h;line=2>", second}, {"<sip:100@h;LINE=2>", second},
                        {"<sip:100@h;line=3>", first}, {"<sip:100@h>", first}, {"", first}, {"garbage<<", first}};
  for (const pick& p : picks) {
    SCOPED_TRACE(p.to);
    bool ok = false;
    EXPECT_EQ(allocate(tr, "o", 0, ok, p.to), p.expected);
    EXPECT_TRUE(ok);
  }
}

TEST_F(co_line_allocation, all_lines_busy_sends_one_notice_when_the_trunk_asks) {
  line(tr, "101", {{&col_colines_type, "i"}, {&col_colines_leg, "1"}});
  line(tr, "102", {{&col_colines_leg, "2"}});
  line(tr, "103", {{&col_colines_type, "o"}, {&col_colines_leg, "3"}});
  bool ok = true;
  EXPECT_EQ(allocate(tr, "i", 0, ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(notices().empty());
  trunks.set(tr, col_trunks_send_email, str("true"), false, false);
  EXPECT_EQ(allocate(tr, "i", 0, ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(notices(), std::vector<std::string>{
                           n(d) + "|51|CO-line allocation failed on trunk carrier|All lines 101:i 102 103:o are busy. "
                                  "This is a notification email. Do not\r\nreply.\r\n"});
}

}  // namespace
}  // namespace call_test
