// Hang-up and removal of legs, the end of a call object with its call
// record, and a harness that plays the server side: the dialog-state
// messages (kind 65) call control posts down, and the hang-up reports
// (kind 18) the server sends up.
#include "pbx/call_hangup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "db/accounts/account_settings.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "server/core/call_events.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/scripted_random.h"

namespace {

using namespace call_test;

void server_reports_hangup(int32_t port, const char* type, const char* report) {
  auto [kind, payload] = soap_outer(build_hangup(port, str(type), str(report)));
  ASSERT_EQ(kind, 18);
  up_handlers[18](payload);
}

// What the delayed end armed by hangup_call does when its 10 s are over.
void run_delayed_end(int32_t cobj) {
  ASSERT_TRUE(cobj_delete_timers.count(cobj));
  ASSERT_TRUE(cobj_delete_timers[cobj].is_armed());
  callback_argument run(cobj_delete_timers[cobj]);
  run.invoke();
}

class CallHangup : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    install_up_handlers();
    d = domain();
    alice = account(d, "100");
    bob = account(d, "101");
  }
  int32_t d = 0, alice = 0, bob = 0;
};

TEST_F(CallHangup, CallIdsCarrySixtyFourRandomBits) {
  {
    scripted_random r({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef});
    EXPECT_EQ(t(generate_call_id()), "0123456789abcdef@pbx");
    EXPECT_EQ(scripted_random::used(), 8u);
  }
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::string id = t(generate_call_id());
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 16u) << id;
    EXPECT_EQ(id.substr(16), "@pbx");
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(CallHangup, HangingUpALegAsksTheServerOnceAndMarksItTerminated) {
  int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
  int32_t by_port = leg(c, alice, false, "12");
  int32_t by_cid = add_leg(false, str(), str("out-9@pbx"), str(), str(), str(), c, false);
  notify_leg_state(by_port, str("alerting"));
  seen().events.clear();
  hangup_leg(c, by_port, 1487, str("Cancel Elsewhere"));
  hangup_leg(c, by_cid, 480, str("Temporarily Unavailable"));
  hangup_leg(c, by_port, 486, str("Busy Here"));  // already terminated
  hangup_leg(c + 1, by_cid, 486, str("Busy Here"));  // unknown call
  EXPECT_EQ(dialog_states_posted(),
            (std::vector<std::string>{"12 1487 Cancel Elsewhere", "out-9@pbx 480 Temporarily Unavailable"}));
  EXPECT_EQ(t(legs.get(by_port, col_legs_state)), "terminated");
  EXPECT_EQ(t(legs.get(by_port, col_legs_prevstate)), "alerting");
  EXPECT_EQ(seen().events, std::vector<std::string>{"call-missed c" + n(c) + " l" + n(by_port) + " u" + n(alice)});
  std::string info = t(legs.get(by_port, col_legs_cdrinfo));
  EXPECT_EQ(info.rfind("{\"cdrid\":\"\",\"id\":\"call-1@phone\",\"domain\":\"" + n(d) + "\"", 0), 0u) << info;
  EXPECT_NE(info.find("\"missed\":\"\"}"), std::string::npos) << info;
}

TEST_F(CallHangup, HangingUpACallWithoutLegsEndsItAtOnce) {
  for (bool immediate : {false, true}) {
    SCOPED_TRACE(immediate);
    int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
    cobj_set_timeout(static_cast<uint32_t>(c), 60000, str("tocrg"), str(), true);
    hangup_call(c, 486, str("Busy Here"), immediate);
    EXPECT_FALSE(cobjs.row_exists(c));
    EXPECT_TRUE(cobj_timeouts.empty());
    EXPECT_TRUE(cobj_delete_timers.empty());
  }
  EXPECT_EQ(cdr.size(), 2);
}

TEST_F(CallHangup, TheDelayedEndComesTenSecondsAfterTheLastHangup) {
  int32_t c = call(d, "<sip:100@h>", "<sip:101@h>");
  int32_t caller = leg(c, alice, true, "1");
  int32_t callee = leg(c, bob, false, "2");
  leg_set_timeout(static_cast<uint32_t>(c), static_cast<uint32_t>(caller), 60000, str("tocrg"), str(), true);
  hangup_call(c, 503, str("Service Unavailable"), false);
  EXPECT_TRUE(cobj_timeouts.empty());
  EXPECT_EQ(dialog_states_posted(),
            (std::vector<std::string>{"1 503 Service Unavailable", "2 503 Service Unavailable"}));
  EXPECT_GE(cobj_delete_timers[c].seconds_left(), 9);
  hangup_call(c, 503, str("Service Unavailable"), false);  // no new message, the same timer re-armed
  EXPECT_EQ(dialog_states_posted().size(), 2u);
  EXPECT_EQ(cobj_delete_timers.size(), 1u);
  EXPECT_TRUE(cobjs.row_exists(c));
  run_delayed_end(c);
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_FALSE(legs.row_exists(caller));
  EXPECT_FALSE(legs.row_exists(callee));
  EXPECT_TRUE(cobj_delete_timers.empty());
  EXPECT_EQ(cdr.size(), 1);
  // The legs never reported back, so they have no records of their own.
  EXPECT_EQ(seen().cdrs, (std::vector<std::string>{"deliver " + n(d) + " " + n(cdr.find(col_cdr_i, str("call-1@phone"))),
                                                   "trim"}));
}

TEST_F(CallHangup, AnImmediateHangupDropsTheLegsWithoutWaiting) {
  int32_t c = call(d, "<sip:100@h>", "<sip:101@h>");
  int32_t caller = leg(c, alice, true, "1");
  hangup_call(c, 486, str("Busy Here"), true);
  EXPECT_EQ(dialog_states_posted(), std::vector<std::string>{"1 486 Busy Here"});
  EXPECT_FALSE(legs.row_exists(caller));
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_TRUE(cobj_delete_timers.empty());
}

TEST_F(CallHangup, RemovingALegClosesItsBooks) {
  int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
  int32_t first = leg(c, alice, false, "1");
  int32_t second = leg(c, alice, false, "2");
  uint64_t ten_seconds_ago = now_ns() - 10400000000ULL;
  legs.set(first, col_legs_reci,
           str(("[{\"id\":\"r1\",\"filename\":\"recordings/a.wav\",\"start\":\"" + t(time_to_hex(ten_seconds_ago)) +
                "\",\"duration\":\"\"},{\"id\":\"r2\",\"start\":\"" + t(time_to_hex(ten_seconds_ago)) +
                "\",\"duration\":\"3\"}]")
                   .c_str()),
           true, true);
  legs.set(first, col_legs_connect, str("1.000"), true, true);
  legs.set(second, col_legs_connect, str("1.000"), true, true);
  int32_t line = row(colines, {{&col_colines_leg, n(first)}, {&col_colines_user, "7"}});
  int32_t line_account = row(users, {{&col_users_type, "colines"}, {&col_users_id, n(line)}});
  seen().dirty.clear();
  remove_leg(c, first, str("bye"), str("VQ report"));
  EXPECT_FALSE(legs.row_exists(first));
  EXPECT_EQ(seen().cdrs, std::vector<std::string>{"send " + n(c) + " " + n(first)});
  // Another leg of the extension is still there: its availability stays.
  EXPECT_TRUE(get_account_setting(alice, col_extensions_avail).empty());
  EXPECT_EQ(seen().dirty, (std::vector<int32_t>{alice, line_account}));
  EXPECT_TRUE(colines.get(line, col_colines_leg).empty());
  EXPECT_TRUE(colines.get(line, col_colines_user).empty());
  EXPECT_TRUE(cobjs.row_exists(c));
  uint64_t before = now_ns();
  remove_leg(c, second, str("bye"), str());
  EXPECT_GE(time_from_hex(get_account_setting(alice, col_extensions_avail)), before);
  EXPECT_FALSE(cobjs.row_exists(c));  // the last leg ends the call
  EXPECT_EQ(cdr.size(), 1);
  remove_leg(c, second, str("bye"), str());  // a late report
  EXPECT_EQ(cdr.size(), 1);
}

TEST_F(CallHangup, TheRecordingDurationsAndStatusAreWrittenBeforeTheRecord) {
  int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>");
  int32_t l = leg(c, 0, true, "1");
  leg(c, 0, false, "2");
  uint64_t start = now_ns() - 10400000000ULL;
  legs.set(l, col_legs_reci,
           str(("[{\"id\":\"r1\",\"start\":\"" + t(time_to_hex(start)) + "\",\"duration\":\"\"},{\"id\":\"r2\",\"start\":\"" +
                t(time_to_hex(start)) + "\",\"duration\":\"3\"}]")
                   .c_str()),
           true, true);
  std::string reci, stat;
  static std::string* reci_seen;
  static std::string* stat_seen;
  static int32_t watched;
  reci_seen = &reci;
  stat_seen = &stat;
  watched = l;
  cdr_request_observer = [](cdr_request r, int32_t, int32_t leg_id) {
    if (r != cdr_request::send_leg || leg_id != watched) return;
    *reci_seen = t(legs.get(leg_id, col_legs_reci));
    *stat_seen = t(legs.get(leg_id, col_legs_stat));
  };
  remove_leg(c, l, str("bye"), str("final"));
  std::vector<call_recording> list = parse_call_recordings(str(reci.c_str()));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(t(list[0].duration), "10");
  EXPECT_EQ(t(list[1].duration), "3");
  EXPECT_EQ(stat, "final");
}

TEST_F(CallHangup, DamagedRecordingListsAreHarmless) {
  const char* inputs[] = {"", "[", "{}", "[1,\"x\",null]", "[{\"start\":7,\"duration\":true}]", "[{\"id\":", "\xff\xfe",
                          "[[{}]]", "[{\"start\":\"zz\"}]"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    legs.clear();
    cobjs.clear();
    int32_t c = call(d, "<sip:1@h>", "<sip:2@h>");
    int32_t l = leg(c, 0, true, "1");
    legs.set(l, col_legs_reci, str(input), true, true);
    remove_leg(c, l, str(), str());
    EXPECT_FALSE(legs.row_exists(l));
    EXPECT_FALSE(cobjs.row_exists(c));
  }
  std::vector<call_recording> list = parse_call_recordings(str("[{\"start\":7,\"duration\":true},5]"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(t(list[0].start), "7");
  EXPECT_EQ(t(call_recordings_json(list)),
            "[{\"id\":\"\",\"filename\":\"\",\"codec\":\"\",\"automatic\":\"\",\"extension\":\"\",\"group\":\"\","
            "\"start\":\"7\",\"duration\":\"true\"}]");
}

// The server side: call control posts the hang-up of a leg down as kind 65;
// the server ends the dialogue and reports kind 18; the leg goes, and with
// the last one the call and its record.
TEST_F(CallHangup, TheServerReportsEndTheCall) {
  struct Case {
    const char* name;
    bool caller_first;
  } cases[] = {{"the caller hangs up first", true}, {"the callee hangs up first", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    seen() = {};
    posted_down.clear();
    int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>", k.caller_first ? "a@x" : "b@x");
    int32_t caller = leg(c, 0, true, "31");
    int32_t callee = leg(c, alice, false, "32");
    set_call_state(c, str("alerting"));
    notify_leg_state(callee, str("alerting"));
    notify_leg_state(callee, str("connected"));
    notify_leg_state(caller, str("connected"));
    set_call_state(c, str("connected"));
    int32_t first = k.caller_first ? caller : callee;
    int32_t other = k.caller_first ? callee : caller;
    server_reports_hangup(k.caller_first ? 31 : 32, "bye", "");
    EXPECT_FALSE(legs.row_exists(first));
    ASSERT_TRUE(cobjs.row_exists(c));
    // A plain call ends with either leg: the report itself hangs up the
    // whole call before the ended leg goes; a second hang-up adds nothing.
    EXPECT_EQ(dialog_states_posted(), (std::vector<std::string>{"31 486 Busy Here", "32 486 Busy Here"}));
    hangup_call(c, 486, str("Busy Here"), false);
    EXPECT_EQ(dialog_states_posted().size(), 2u);
    EXPECT_EQ(t(legs.get(other, col_legs_state)), "terminated");
    server_reports_hangup(k.caller_first ? 32 : 31, "bye", "");
    EXPECT_FALSE(legs.row_exists(other));
    EXPECT_FALSE(cobjs.row_exists(c));
    EXPECT_TRUE(cobj_delete_timers.empty());
    int32_t record = cdr.find(col_cdr_i, str(k.caller_first ? "a@x" : "b@x"));
    ASSERT_NE(record, 0);
    EXPECT_EQ(t(cdr.get(record, col_cdr_f)), "<sip:5551234@h>");
    EXPECT_FALSE(cdr.get(record, col_cdr_t1).empty());
    EXPECT_EQ(seen().events, (std::vector<std::string>{"call-received c" + n(c) + " l" + n(callee) + " u" + n(alice),
                                                        "call-answered c" + n(c) + " l" + n(callee) + " u" + n(alice)}));
    server_reports_hangup(31, "bye", "");  // late: nothing left to do
  }
  EXPECT_EQ(cdr.size(), 2);
  EXPECT_EQ(legs.row_count(), 0);
}

}  // namespace
