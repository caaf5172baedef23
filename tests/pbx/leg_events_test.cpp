// The hang-up of a leg and the end of a file played into it, fed as the
// server sends them (up kinds 18 and 17): which kind's handler hears of
// it, what happens to monitoring ties, and that the leg goes.
#include "pbx/leg_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "bus/soap_tags.h"
#include "cti/csta_events_standin.h"
#include "pbx/cobj_kind_standin.h"
#include "server/core/call_events.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace call_test;

std::vector<std::string> handlers;  // "<handler> c<call> <arguments>"
std::vector<int32_t> csta_stops;

std::vector<soap_field_list> posted_of_kind(int32_t kind) {
  std::vector<soap_field_list> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind == kind) out.push_back(p.fields);
  }
  return out;
}

void server_reports(const str& message) {
  auto [kind, payload] = soap_outer(message);
  ASSERT_TRUE(kind == 17 || kind == 18) << kind;
  up_handlers[static_cast<size_t>(kind)](payload);
}

class sip_log : public log_capture {
  log_levels sip{{log_cat_sip}, 9};
};

class LegEvents : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    install_up_handlers();
    handlers.clear();
    csta_stops.clear();
    cobj_kind_observer = [](const char* handler, int32_t call, const str& arguments) {
      handlers.push_back(std::string(handler) + " c" + n(call) + (arguments.empty() ? "" : " " + t(arguments)));
    };
    csta_stop_event_observer = [](int32_t call) { csta_stops.push_back(call); };
    d = domain();
  }
  void TearDown() override {
    cobj_kind_observer = nullptr;
    csta_stop_event_observer = nullptr;
    call_world::TearDown();
  }

  // A call of the kind with the caller's leg (primary) on port p and a
  // callee's leg on port p + 1.
  struct two_legs {
    int32_t call, caller, callee;
  };
  two_legs call_of_kind(const char* type, int32_t p) {
    int32_t c = call(d, "<sip:100@h>", "<sip:101@h>", ("call-" + n(p)).c_str());
    cobjs.set(c, col_cobjs_type, str(type), true, true);
    int32_t caller = leg(c, 0, true, n(p).c_str());
    int32_t callee = leg(c, 0, false, n(p + 1).c_str());
    cobjs.set(c, col_cobjs_leg, str::str_int(caller), true, true);
    return {c, caller, callee};
  }

  int32_t d = 0;
};

TEST_F(LegEvents, AHangupReachesTheKindInItsOrderAndTheLegGoes) {
  struct Case {
    const char* type;
    bool with_legs;  // the handler takes the leg and the primary leg
  } cases[] = {
      {"mailbox", false},  {"attendant", true}, {"conference", false}, {"orbit", false},  {"extcall", true},
      {"hoot", true},      {"hunt", true},      {"acd", true},         {"starcode", true}, {"caller", true},
  };
  int32_t port = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    handlers.clear();
    two_legs x = call_of_kind(k.type, port);
    server_reports(build_hangup(port + 1, str("bye"), str("VQSessionReport: CallTerm")));
    ASSERT_FALSE(handlers.empty());
    std::string expected = std::string(k.type) + " on_hangup c" + n(x.call);
    if (k.with_legs) expected += " " + n(x.callee) + " " + n(x.caller);
    EXPECT_EQ(handlers[0], expected);
    EXPECT_FALSE(legs.row_exists(x.callee));
    port += 10;
  }
}

TEST_F(LegEvents, KindsWithoutAHangupHandlerEndTheWholeCallBusy) {
  int32_t port = 10;
  for (const char* type : {"srvflag", "ivrnode", "alert", "", "something-new"}) {
    SCOPED_TRACE(type);
    posted_down.clear();
    two_legs x = call_of_kind(type, port);
    server_reports(build_hangup(port + 1, str("bye"), str()));
    EXPECT_TRUE(handlers.empty());
    EXPECT_EQ(dialog_states_posted(),
              (std::vector<std::string>{n(port) + " 486 Busy Here", n(port + 1) + " 486 Busy Here"}));
    EXPECT_FALSE(legs.row_exists(x.callee));
    EXPECT_EQ(t(legs.get(x.caller, col_legs_state)), "terminated");
    port += 10;
  }
}

TEST_F(LegEvents, ALegTheCallControlHungUpIsOnlyRemoved) {
  two_legs x = call_of_kind("attendant", 10);
  hangup_leg(x.call, x.callee, 486, str("Busy Here"));
  posted_down.clear();
  server_reports(build_hangup(11, str("bye"), str()));
  EXPECT_TRUE(handlers.empty());
  EXPECT_TRUE(posted_down.empty());
  EXPECT_FALSE(legs.row_exists(x.callee));
  EXPECT_TRUE(legs.row_exists(x.caller));
}

TEST_F(LegEvents, ALegWhoseCallIsGoneIsOnlyRemoved) {
  int32_t orphan = add_leg(false, str("40"), str("cid-40"), str(), str(), str(), 4242, false);
  server_reports(build_hangup(40, str("bye"), str()));
  EXPECT_FALSE(legs.row_exists(orphan));
  EXPECT_TRUE(handlers.empty());
  EXPECT_TRUE(posted_down.empty());
  EXPECT_TRUE(cobj_delete_timers.empty());
}

TEST_F(LegEvents, TheLegIsFoundByItsPortOrItsSipCallIdAndOtherwiseLogged) {
  sip_log log;
  two_legs x = call_of_kind("orbit", 10);
  server_reports(soap_tlv(18, soap_tlv(19, str("cid-11")) + soap_tlv(107, str("timeout"))));
  EXPECT_FALSE(legs.row_exists(x.callee));
  EXPECT_EQ(handlers, std::vector<std::string>{"orbit on_hangup c" + n(x.call)});
  handlers.clear();
  posted_down.clear();
  server_reports(build_hangup(99, str("bye"), str()));
  server_reports(build_end_of_play_list(10, str("$a/x.wav")));  // found: the caller's leg
  server_reports(soap_tlv(17, soap_tlv(19, str("cid-10")) + soap_tlv(53, str("$a/x.wav"))));
  EXPECT_TRUE(log.has("Hangup: Call 99 not found"));
  EXPECT_TRUE(log.has("EOF: Call cid-10 not found"));
  EXPECT_EQ(handlers, std::vector<std::string>{"orbit on_audio_end c" + n(x.call)});
  EXPECT_EQ(csta_stops, std::vector<int32_t>{x.call});
  EXPECT_TRUE(legs.row_exists(x.caller));
}

TEST_F(LegEvents, DamagedReportsFindNoLegAndChangeNothing) {
  two_legs x = call_of_kind("attendant", 10);
  const std::string damaged[] = {
      "",
      std::string("\x13", 1),
      std::string("\x13\xff\xff\xff\xff", 5),
      std::string("\x13\x02" "1", 3),          // length beyond the payload
      std::string("\x00\x00\x00\x00", 4),
      std::string(300, '\xfe'),
  };
  for (int32_t kind : {17, 18}) {
    for (const std::string& payload : damaged) {
      SCOPED_TRACE(kind);
      up_handlers[static_cast<size_t>(kind)](str(payload.data(), static_cast<int32_t>(payload.size())));
    }
  }
  // An empty call id names no leg, not the rows whose id is still empty.
  int32_t unreported = add_leg(false, str(), str("out-1@pbx"), str(), str(), str(), x.call, false);
  server_reports(soap_tlv(18, soap_tlv(19, str()) + soap_tlv(107, str("bye"))));
  server_reports(soap_tlv(17, soap_tlv(19, str())));
  EXPECT_TRUE(legs.row_exists(x.caller));
  EXPECT_TRUE(legs.row_exists(x.callee));
  EXPECT_TRUE(legs.row_exists(unreported));
  EXPECT_TRUE(handlers.empty());
  EXPECT_TRUE(csta_stops.empty());
}

TEST_F(LegEvents, TheEndOfAFileReachesTheKindOfTheLegsSide) {
  struct Case {
    const char* type;
    const char* on_primary;  // empty: no handler
    const char* on_other;    // "call id" or "row" as the argument, empty: no handler
  } cases[] = {
      {"mailbox", "mailbox on_audio_end", ""},
      {"attendant", "attendant on_audio_end", "attendant on_other_leg_audio_end call id"},
      {"hunt", "hunt on_audio_end", "hunt on_other_leg_audio_end call id"},
      {"hoot", "hoot on_audio_end", "hoot on_other_leg_audio_end row"},
      {"acd", "acd on_audio_end", "acd on_other_leg_audio_end call id"},
      {"conference", "conference on_audio_end", ""},
      {"orbit", "orbit on_audio_end", ""},
      {"starcode", "starcode on_audio_end", ""},
      {"extcall", "extcall on_audio_end", ""},
      {"srvflag", "srvflag on_audio_end", ""},
      {"ivrnode", "ivrnode on_audio_end", ""},
      {"alert", "alert on_audio_end", ""},
      {"caller", "caller on_audio_end", ""},
      {"", "", ""},
  };
  int32_t port = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    for (bool primary : {true, false}) {
      handlers.clear();
      csta_stops.clear();
      two_legs x = call_of_kind(k.type, port);
      int32_t ended = primary ? port : port + 1;
      server_reports(build_end_of_play_list(ended, str("$a/welcome.wav")));
      std::vector<std::string> expected;
      std::string handler = primary ? k.on_primary : k.on_other;
      if (handler.size() > 4 && handler.substr(handler.size() - 4) == " row") {
        expected.push_back(handler.substr(0, handler.size() - 4) + " c" + n(x.call) + " " + n(x.callee));
      } else if (handler.size() > 8 && handler.substr(handler.size() - 8) == " call id") {
        expected.push_back(handler.substr(0, handler.size() - 8) + " c" + n(x.call) + " " + n(ended));
      } else if (!handler.empty()) {
        expected.push_back(handler + " c" + n(x.call));
      }
      EXPECT_EQ(handlers, expected) << (primary ? "primary" : "other");
      EXPECT_EQ(csta_stops, std::vector<int32_t>{x.call});
      port += 10;
    }
  }
}

TEST_F(LegEvents, AnEndingMonitoredLegEndsEveryCallListeningToIt) {
  log_capture log(5);
  two_legs monitored = call_of_kind("attendant", 10);
  two_legs first = call_of_kind("attendant", 20);
  two_legs second = call_of_kind("attendant", 30);
  for (int32_t supervisor : {first.caller, second.caller}) {
    legs.set(supervisor, col_legs_listener, str::str_int(monitored.callee), true, true);
    legs.set(supervisor, col_legs_tap, str("listen"), true, true);
  }
  posted_down.clear();
  server_reports(build_hangup(11, str("bye"), str()));
  EXPECT_TRUE(log.has("Call " + n(first.call) + ": Drop listener", 5));
  EXPECT_TRUE(log.has("Call " + n(second.call) + ": Drop listener", 5));
  std::vector<std::string> states = dialog_states_posted();
  for (const char* port : {"20", "21", "30", "31"})
    EXPECT_NE(std::find(states.begin(), states.end(), std::string(port) + " 486 Busy Here"), states.end()) << port;
  EXPECT_TRUE(posted_of_kind(soap_kind_set_listener).empty());
}

TEST_F(LegEvents, AListeningLegThatEndsDetachesItself) {
  for (const char* tap : {"listen", "barge"}) {
    SCOPED_TRACE(tap);
    posted_down.clear();
    two_legs monitored = call_of_kind("attendant", 10);
    two_legs supervisor = call_of_kind("attendant", 20);
    legs.set(supervisor.callee, col_legs_listener, str::str_int(monitored.callee), true, true);
    legs.set(supervisor.callee, col_legs_tap, str(tap), true, true);
    server_reports(build_hangup(21, str("bye"), str()));
    std::vector<soap_field_list> detach = posted_of_kind(soap_kind_set_listener);
    if (std::string(tap) == "listen") {
      ASSERT_EQ(detach.size(), 1u);
      EXPECT_EQ(detach[0], (soap_field_list{{soap_tag_call_id, "11"}, {soap_tag_remove_listener, "21"}}));
    } else {
      EXPECT_TRUE(detach.empty());
    }
    EXPECT_TRUE(legs.row_exists(monitored.callee)) << "the monitored call goes on";
    legs.clear();
    cobjs.clear();
    cobj_delete_timers.clear();
  }
}

}  // namespace
