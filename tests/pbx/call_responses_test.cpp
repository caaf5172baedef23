// Response handling: the server side's responses (kind 22) fed through the
// up handlers into a call, and what call control posts down (dialog states
// kind 65, recordings kind 75, transfer progress kind 40) and writes.
#include "pbx/call_responses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "bus/setting_numbers.h"
#include "bus/soap_tags.h"
#include "server/core/call_events.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

void respond(const char* port, int32_t code, const char* reason, const char* contact = "", const char* ua = "",
             const char* status = "") {
  auto [kind, payload] = soap_outer(build_call_response(str(port), code, str(reason), 1, str("INVITE"), str("sendrecv"),
                                                        str(contact), false, str(), str(status), str(ua)));
  ASSERT_EQ(kind, 22);
  up_handlers[22](payload);
}

// "<port> <code> <reason>" of every dialog state posted.
std::vector<std::string> states() {
  std::vector<std::string> out;
  for (const std::string& s : posted_kind(soap_kind_dialog_state_set, {19, 136, 137})) {
    std::string line = s;
    for (char& ch : line)
      if (ch == '|') ch = ' ';
    out.push_back(line);
  }
  return out;
}

class CallResponses : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    install_up_handlers();
    d = domain();
    alice = account(d, "100");
    bob = account(d, "101");
  }

  // The caller's leg "1" and the called legs "2", "3", ... of a call of the kind.
  int32_t make_call(const char* kind, int forks) {
    int32_t c = call(d, "<sip:100@h>", "<sip:101@h>");
    cobjs.set(c, col_cobjs_type, str(kind), false, false);
    p = leg(c, alice, true, "1");
    cobjs.set(c, col_cobjs_leg, str::str_int(p), false, false);
    called.clear();
    for (int i = 0; i < forks; ++i) {
      called.push_back(leg(c, bob, false, std::to_string(2 + i).c_str()));
      legs.set(called.back(), col_legs_ua, str(), false, false);  // placed legs learn it from the answer
    }
    return c;
  }

  std::string cell(int32_t leg, const str& column) { return t(legs.get(leg, column)); }

  int32_t d = 0, alice = 0, bob = 0, p = 0;
  std::vector<int32_t> called;
  scoped_setting ring180{reg_ring180, "false"};
  scoped_setting location{reg_record_location, "$r/$a-$i.wav"};
};

TEST_F(CallResponses, PlainCallRingsAnswersAndDropsTheOtherFork) {
  int32_t c = make_call("", 2);
  respond("2", 180, "Ringing");
  EXPECT_EQ(states(), std::vector<std::string>{"1 183 Session Progress"});
  std::string rang = cell(called[0], col_legs_ring);
  EXPECT_FALSE(rang.empty());
  EXPECT_EQ(cell(called[0], col_legs_code), "180");
  EXPECT_EQ(cell(called[0], col_legs_state), "alerting");
  respond("2", 183, "Session Progress");
  EXPECT_EQ(cell(called[0], col_legs_ring), rang);
  EXPECT_EQ(cell(called[0], col_legs_code), "183");
  posted_down.clear();
  respond("2", 200, "OK", "<sip:101@192.0.2.7:5062;transport=udp>", "Phone/2");
  // The other fork ends; the answering leg and the caller are connected.
  EXPECT_EQ(states(), (std::vector<std::string>{"3 1487 Request Terminated", "2 200 Ok", "1 200 Ok"}));
  EXPECT_EQ(cell(called[0], col_legs_code), "200");
  EXPECT_FALSE(cell(called[0], col_legs_connect).empty());
  EXPECT_EQ(cell(called[0], col_legs_source), "udp:192.0.2.7:5062");
  EXPECT_EQ(cell(called[0], col_legs_ua), "Phone/2");
  EXPECT_EQ(cell(called[1], col_legs_state), "terminated");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_sc)), "200");
  // A late 200 on the dropped fork changes nothing.
  posted_down.clear();
  respond("3", 200, "OK");
  EXPECT_TRUE(posted_down.empty());
}

TEST_F(CallResponses, RingBackByKindAndSetting) {
  struct {
    const char* kind;
    const char* ring180;
    std::vector<std::string> expected;
  } cases[] = {
      {"", "true", {"1 180 Ringing"}},
      {"", "false", {"1 183 Session Progress"}},
      {"myown", "", {"1 183 Session Progress"}},
      {"caller", "true", {}},
      {"attendant", "true", {"1 180 Ringing"}},  // the kind rings back itself
  };
  for (const auto& k : cases) {
    legs.clear();
    cobjs.clear();
    posted_down.clear();
    scoped_setting r{reg_ring180, k.ring180};
    make_call(k.kind, 1);
    respond("2", 180, "Ringing");
    EXPECT_EQ(states(), k.expected) << k.kind << " " << k.ring180;
  }
}

TEST_F(CallResponses, FailuresEndTheLegOrTheCall) {
  // Caller and one called leg: the caller gets the failure.
  make_call("", 1);
  respond("2", 603, "Decline");
  EXPECT_EQ(states(), (std::vector<std::string>{"1 603 Decline", "2 603 Decline"}));
  // Three forks: the first failures end only their legs; the last ends the
  // call even while the failed legs' rows are still there.
  legs.clear();
  cobjs.clear();
  posted_down.clear();
  int32_t c = make_call("", 3);
  respond("2", 486, "Busy Here");
  EXPECT_EQ(states(), std::vector<std::string>{"2 486 Busy Here"});
  respond("3", 480, "Temporarily Unavailable");
  EXPECT_EQ(states(), (std::vector<std::string>{"2 486 Busy Here", "3 486 Busy Here"}));
  respond("4", 404, "Not Found");
  EXPECT_EQ(states(), (std::vector<std::string>{"2 486 Busy Here", "3 486 Busy Here", "1 404 Not Found",
                                                "4 404 Not Found"}));
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_sc)), "404");
  EXPECT_TRUE(cobj_delete_timers.count(c));
}

TEST_F(CallResponses, WhatIsIgnored) {
  int32_t c = make_call("", 1);
  respond("1", 180, "Ringing");  // the primary leg
  respond("9", 200, "OK");       // no such leg
  EXPECT_TRUE(posted_down.empty());
  EXPECT_EQ(cell(p, col_legs_code), "");
  // 100 to 179 only store the code.
  respond("2", 100, "Trying");
  EXPECT_EQ(cell(called[0], col_legs_code), "100");
  EXPECT_TRUE(posted_down.empty());
  // A final code stays; a later answer still runs the answer path.
  legs.set(called[0], col_legs_code, str("486"), false, false);
  respond("2", 200, "OK");
  EXPECT_EQ(cell(called[0], col_legs_code), "486");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_sc)), "200");
}

TEST_F(CallResponses, TransferProgressAndUserAgent) {
  make_call("", 1);
  int32_t transferor = leg(cobjs.first(), alice, true, "7");
  legs.set(called[0], col_legs_refnot, str::str_int(transferor), false, false);
  legs.set(called[0], col_legs_ua, str("Old/1"), false, false);
  respond("2", 180, "Ringing", "", "New/2", "SIP/2.0 180 Ringing");
  EXPECT_EQ(posted_kind(soap_kind_refer_notify, {19, 15}), std::vector<std::string>{"7|SIP/2.0 180 Ringing"});
  EXPECT_EQ(cell(called[0], col_legs_ua), "Old/1");
}

TEST_F(CallResponses, AnsweredAttendantCallIsRecordedAndLimited) {
  scoped_setting allowed{reg_rec_default_enabled, "true"};
  domains.set(d, col_domains_rec_extension, str("true"), false, false);
  users.set(alice, col_users_max_call_duration, str("3600"), false, false);
  int32_t c = make_call("attendant", 2);
  respond("2", 200, "OK");
  std::vector<std::string> rec = posted_kind(soap_kind_set_recording, {19, soap_tag_record_target});
  EXPECT_EQ(rec, std::vector<std::string>{"cid-2|recordings/-i.wav"});
  bool limited = false;
  for (const cobj_timeout& e : cobj_timeouts)
    if (e.cobj == static_cast<uint32_t>(c) && t(e.type) == "max_call_duration") limited = true;
  EXPECT_TRUE(limited);
  EXPECT_EQ(cell(called[1], col_legs_state), "terminated");
  // A hotel room in a domain that does not record rooms: neither side.
  legs.clear();
  cobjs.clear();
  posted_down.clear();
  extensions.set(users.get(bob, col_users_id).to_int(), col_extensions_euse, str("hotel"), false, false);
  make_call("attendant", 1);
  respond("2", 200, "OK");
  EXPECT_TRUE(posted_kind(soap_kind_set_recording, {19}).empty());
}

TEST_F(CallResponses, ExternalCallRecordsByPriority) {
  scoped_setting allowed{reg_rec_default_enabled, "true"};
  domains.set(d, col_domains_rec_external, str("true"), false, false);
  domains.set(d, col_domains_rec_911, str("true"), false, false);
  struct {
    const char* priority;
    std::vector<std::string> recorded;  // call ids
  } cases[] = {{"", {"cid-2", "cid-2"}}, {"911", {"cid-1", "cid-2"}}};
  for (const auto& k : cases) {
    legs.clear();
    cobjs.clear();
    posted_down.clear();
    int32_t c = make_call("extcall", 1);
    cobjs.set(c, col_cobjs_priority, str(k.priority), false, false);
    respond("2", 200, "OK");
    EXPECT_EQ(posted_kind(soap_kind_set_recording, {19}), k.recorded) << k.priority;
  }
}

TEST_F(CallResponses, AnswerStartsCharging) {
  int32_t c = make_call("", 1);
  int32_t trunk_leg = called[0];
  legs.set(trunk_leg, col_legs_trunk, str("1"), false, false);
  legs.set(trunk_leg, col_legs_cu, str::str_int(alice), false, false);
  legs.set(trunk_leg, col_legs_cp, str("0.05"), false, false);
  legs.set(trunk_leg, col_legs_cd, str("60"), false, false);
  users.set(alice, col_users_credit, str("1.00"), false, false);
  respond("2", 200, "OK");
  EXPECT_EQ(t(users.get(alice, col_users_credit)), "0.95");
  ASSERT_EQ(cobj_timeouts.size(), 1u);
  EXPECT_EQ(t(cobj_timeouts.front().type), "tocrg");
  EXPECT_EQ(cobj_timeouts.front().leg, static_cast<uint32_t>(p));
  EXPECT_EQ(cobj_timeouts.front().cobj, static_cast<uint32_t>(c));
}

}  // namespace
