// Leg creation and the state changes of calls and legs, with the events
// each change raises.
#include "pbx/leg_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/resource_usage_standin.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class LegState : public call_world {};

TEST_F(LegState, ANewLegIsWrittenWithItsCallAndCounted) {
  int32_t d = domain();
  int32_t c = call(d, "<sip:100@h>", "<sip:5551234@h>");
  int32_t other = call(domain(), "<sip:1@x>", "<sip:2@x>", "other@x");
  add_leg(true, str("9"), str("z@x"), str("<sip:1@x>"), str("<sip:2@x>"), str(), other, false);
  int32_t l = add_leg(true, str("17"), str("abc@phone"), str("<sip:100@h>;tag=1"), str("<sip:5551234@h>"),
                      str("Phone/2"), c, true);
  EXPECT_EQ(t(legs.get(l, col_legs_id)), "17");
  EXPECT_EQ(t(legs.get(l, col_legs_domain)), n(d));
  EXPECT_EQ(t(legs.get(l, col_legs_cid)), "abc@phone");
  EXPECT_EQ(t(legs.get(l, col_legs_ref)), n(c));
  EXPECT_EQ(t(legs.get(l, col_legs_sec)), "true");
  EXPECT_EQ(t(legs.get(l, col_legs_inbound)), "true");
  EXPECT_EQ(t(legs.get(l, col_legs_from)), "<sip:100@h>;tag=1");
  EXPECT_EQ(t(legs.get(l, col_legs_ua)), "Phone/2");
  EXPECT_TRUE(legs.get(l, col_legs_state).empty());
  std::string start = t(legs.get(l, col_legs_start));
  ASSERT_EQ(start.size() > 4 ? start[start.size() - 4] : ' ', '.') << start;
  EXPECT_EQ(global_counter(str("legs_global")).last, 2);
  EXPECT_EQ(global_counter(str("calls_global")).last, 2);
  EXPECT_EQ(domain_counter(d, str("legs")).last, 1);
  int32_t plain = add_leg(false, str(), str("o@pbx"), str(), str(), str(), c, false);
  EXPECT_TRUE(legs.get(plain, col_legs_sec).empty());
  EXPECT_EQ(t(legs.get(plain, col_legs_inbound)), "false");
  EXPECT_EQ(domain_counter(d, str("legs")).last, 2);
}

TEST_F(LegState, CallStateStampsStartAndConnectTimes) {
  int32_t d = domain();
  int32_t owner = account(d, "100");
  int32_t c = call(d, "<sip:100@h>", "<sip:200@x>");
  cobjs.set(c, col_cobjs_iu, str::str_int(owner), false, false);
  int32_t phone = leg(c, owner, true, "3");
  (void)phone;
  seen().dirty.clear();
  set_call_state(c, str("idle"));
  str t0 = cobjs.get(c, col_cobjs_t0);
  EXPECT_FALSE(t0.empty());
  EXPECT_TRUE(cobjs.get(c, col_cobjs_t1).empty());
  EXPECT_EQ(seen().dirty, (std::vector<int32_t>{owner, owner}));  // the owner and its phone's leg
  set_call_state(c, str("alerting"));
  set_call_state(c, str("connected"));
  EXPECT_EQ(cobjs.get(c, col_cobjs_t0), t0);
  EXPECT_FALSE(cobjs.get(c, col_cobjs_t1).empty());
  // The unchanged state notifies nobody but still fills an empty t1.
  cobjs.set(c, col_cobjs_t1, str(), true, true);
  seen().dirty.clear();
  set_call_state(c, str("connected"));
  EXPECT_TRUE(seen().dirty.empty());
  EXPECT_FALSE(cobjs.get(c, col_cobjs_t1).empty());
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_state)), "connected");
}

TEST_F(LegState, StateChangesRaiseTheirEvents) {
  struct Case {
    const char* name;
    bool inbound;
    std::vector<const char*> states;
    std::vector<std::string> events;  // without the " c.. l.. u.." tail
    const char* final_state;
    const char* prevstate;
  } cases[] = {
      {"called, answered, hung up", false, {"alerting", "connected", "terminated"},
       {"call-received", "call-answered"}, "terminated", "connected"},
      {"called and missed", false, {"alerting", "terminated"}, {"call-received", "call-missed"}, "terminated",
       "alerting"},
      {"calling, answered", true, {"ringback", "connected", "terminated"},
       {"call-dialed-ringing", "call-dialed-answered"}, "terminated", "connected"},
      {"calling, no answer", true, {"ringback", "terminated"}, {"call-dialed-ringing", "call-dialed-missed"},
       "terminated", "ringback"},
      {"calling, rejected", true, {"alerting", "terminated"}, {"call-error-rejected"}, "terminated", "alerting"},
      {"the same state twice", false, {"alerting", "alerting"}, {"call-received"}, "alerting", ""},
      {"a terminated leg stays terminated", false, {"terminated", "connected"}, {"call-answered"}, "terminated", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen() = {};
    legs.clear();
    cobjs.clear();
    int32_t d = domain();
    int32_t ext = account(d, "100");
    int32_t cobj = call(d, c.inbound ? "<sip:100@h>" : "<sip:5551234@h>", c.inbound ? "<sip:5551234@h>" : "<sip:100@h>");
    int32_t l = leg(cobj, ext, c.inbound, "5");
    for (const char* s : c.states) notify_leg_state(l, str(s));
    std::vector<std::string> expected;
    for (const std::string& e : c.events) expected.push_back(e + " c" + n(cobj) + " l" + n(l) + " u" + n(ext));
    EXPECT_EQ(seen().events, expected);
    EXPECT_EQ(t(legs.get(l, col_legs_state)), c.final_state);
    EXPECT_EQ(t(legs.get(l, col_legs_prevstate)), c.prevstate);
    EXPECT_FALSE(seen().published.empty());
  }
}

TEST_F(LegState, TwoPhonesOfOneExtensionReachTheCrmOnceAndMissOnce) {
  int32_t d = domain();
  int32_t ext = account(d, "100");
  extensions.set(users.get(ext, col_users_id).to_int(), col_extensions_crm_address, str("https://crm.test"), false,
                 false);
  extensions.set(users.get(ext, col_users_id).to_int(), col_extensions_crm_username, str("u"), false, false);
  extensions.set(users.get(ext, col_users_id).to_int(), col_extensions_crm_password, str("p"), false, false);
  int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
  int32_t desk = leg(c, ext, false, "1");
  int32_t cell = leg(c, ext, false, "2");
  notify_leg_state(desk, str("alerting"));
  notify_leg_state(cell, str("alerting"));
  EXPECT_EQ(seen().crm, std::vector<std::string>{n(ext) + " Inbound 5551234 0"});
  EXPECT_EQ(crm_notified.count(str("call-1@phone")), 1u);
  notify_leg_state(desk, str("terminated"));
  notify_leg_state(cell, str("terminated"));
  int missed = 0;
  for (const std::string& e : seen().events) missed += e.rfind("call-missed", 0) == 0;
  EXPECT_EQ(missed, 1);
  EXPECT_EQ(seen().events.back(), "call-missed c" + n(c) + " l" + n(cell) + " u" + n(ext));
  EXPECT_EQ(crm_notified.count(str("call-1@phone")), 0u);
}

TEST_F(LegState, CallsBetweenExtensionsRaiseNoEvents) {
  int32_t d = domain();
  int32_t a = account(d, "100");
  int32_t b = account(d, "101");
  int32_t c = call(d, "<sip:100@h>", "<sip:101@h>");
  EXPECT_TRUE(is_internal_call(c));
  int32_t caller = leg(c, a, true, "1");
  int32_t callee = leg(c, b, false, "2");
  notify_leg_state(caller, str("ringback"));
  notify_leg_state(callee, str("alerting"));
  notify_leg_state(callee, str("terminated"));
  EXPECT_TRUE(seen().events.empty());
  EXPECT_TRUE(crm_notified.empty());
  // An outside number on either side makes it a call with events.
  int32_t out = call(d, "<sip:100@h>", "<sip:5551234@h>", "out@phone");
  EXPECT_FALSE(is_internal_call(out));
  int32_t service = account(d, "800", "attendants");
  int32_t menu = call(d, "<sip:100@h>", "<sip:800@h>", "menu@phone");
  (void)service;
  EXPECT_FALSE(is_internal_call(menu));
}

TEST_F(LegState, ATrunkLegIsWrittenAndItsCoLineRecalculated) {
  int32_t d = domain();
  int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
  int32_t l = leg(c, 0, true, "8");
  int32_t line = row(colines, {{&col_colines_leg, n(l)}});
  int32_t line_account = row(users, {{&col_users_type, "colines"}, {&col_users_id, n(line)}});
  notify_leg_state(l, str("ringback"));
  EXPECT_EQ(t(legs.get(l, col_legs_state)), "ringback");
  EXPECT_TRUE(seen().events.empty());
  EXPECT_EQ(seen().dirty, std::vector<int32_t>{line_account});
  EXPECT_TRUE(seen().published.empty());
}

}  // namespace
