// Response routing: trunk answers, MESSAGE answers, and the answers of a
// call leg's requests with the ends of the leg they bring.
#include "server/transport/response_routing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/server/server_standins.h"
#include "tests/support/payload_fields.h"
#include "tests/server/transport/routing_packets.h"
#include "tests/support/log_capture.h"

namespace {

using namespace server_test;

class ResponseRouting : public server_fixture {};

TEST_F(ResponseRouting, IgnoredAndTrunkAnswers) {
  sip_message trying = received_response(100, "Trying", "MESSAGE");
  travel_backward(trying);
  sip_message no_via = received_response(200, "Ok", "MESSAGE");
  no_via.via.clear();
  travel_backward(no_via);
  EXPECT_TRUE(calls.empty());

  trunk& t = trunk_table_find_or_add(str("t"));
  t.call_id = str("c1@h");
  trunk_callids[t.call_id] = t.id;
  t.type = str("register");
  sip_message reg = received_response(401, "Unauthorized", "REGISTER");
  travel_backward(reg);
  EXPECT_EQ(calls_of("out_trunk_status").size(), 1u);

  // An OPTIONS answer for a trunk that registers falls through to the legs.
  calls.clear();
  sip_message options = received_response(200, "Ok", "OPTIONS");
  travel_backward(options);
  EXPECT_TRUE(calls.empty());
  t.type = str("options");
  travel_backward(options);
  EXPECT_EQ(calls_of("out_trunk_status").size(), 1u);
}

TEST_F(ResponseRouting, MessageAnswersGoUpOnce) {
  for (int status : {200, 503}) {
    SCOPED_TRACE(status);
    calls.clear();
    sip_message m = received_response(status, "x", "MESSAGE");
    m.port = open_leg("c1@h", "a", "b");  // a leg never takes a MESSAGE answer
    travel_backward(m);
    auto up = calls_of("out_im_response");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].arguments[0], "c1@h");
    EXPECT_TRUE(calls_of("process_port_response").empty());
  }
}

TEST_F(ResponseRouting, EndsOfALeg) {
  struct row {
    const char* name;
    int status;
    const char* method;
    bool connected;
    bool made_locally;
    const char* reason;  // of the hang-up; nullptr when the leg stays
    bool talk_time;
  };
  const row rows[] = {
      {"initial INVITE refused", 404, "INVITE", false, false, "busy-here", false},
      {"re-INVITE refused", 488, "INVITE", true, false, nullptr, false},
      {"INVITE ringing", 180, "INVITE", false, false, nullptr, false},
      {"CANCEL without answer", 408, "CANCEL", false, true, "timeout", false},
      {"CANCEL answered 481", 481, "CANCEL", false, false, nullptr, false},
      {"BYE answered", 200, "BYE", true, false, "busy-here", true},
      {"BYE answered before connect", 481, "BYE", false, false, "busy-here", false},
      {"BYE provisional", 180, "BYE", true, false, nullptr, false},
  };
  routing_log_levels levels;
  log_capture log;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    empty_tables();
    log.reset();
    const int32_t leg = open_leg("c1@h", "a", "b");
    call_port_at(leg)->end_reason = str("busy-here");
    call_port_at(leg)->connect_time = r.connected ? 12345 : 0;
    sip_message m = received_response(r.status, "Reason Text", r.method);
    m.port = leg;
    m.no_rx_log = r.made_locally;
    // The talk time as the leg holds it when its end goes up (it is erased after).
    static int64_t talk_at_hangup;
    static int32_t watched;
    talk_at_hangup = -1;
    watched = leg;
    auto saved_up = out_post_observer;
    out_post_observer = [](const str& message) {
      if (soap_outer(message).first == 18) talk_at_hangup = call_port_at(watched)->talk_time_ms;
      record_up_message(message);
    };
    travel_backward(m);
    out_post_observer = saved_up;
    const int64_t talk = r.reason ? talk_at_hangup : call_port_at(leg)->talk_time_ms;
    EXPECT_EQ(talk > 0, r.talk_time);
    EXPECT_GE(talk, 0);
    auto hangups = calls_of("out_hangup");
    ASSERT_EQ(hangups.size(), r.reason ? 1u : 0u);
    if (r.reason) {
      EXPECT_EQ(hangups[0].arguments[1], r.reason);
    }
    EXPECT_EQ(call_port_at(leg)->port_index >= 0, r.reason == nullptr);
  }
  empty_tables();
  log.reset();
  const int32_t leg = open_leg("c1@h", "a", "b");
  sip_message m = received_response(404, "Not Found", "INVITE");
  m.port = leg;
  travel_backward(m);
  EXPECT_TRUE(log.has("INVITE Response 404 Not Found: Terminate c1@h"));
}

TEST_F(ResponseRouting, ProxyModeAndIce) {
  struct row {
    const char* header;
    bool trusted;
    bool on;
  };
  const row rows[] = {{"Proxy-Mode: true", true, true},
                      {"Proxy-Mode: TRUE", true, false},
                      {"Proxy-Mode: true", false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.header) + (r.trusted ? " trusted" : ""));
    empty_tables();
    if (r.trusted) trunk_table_find_or_add(str("t")).trusted.insert(str("udp:198.51.100.5:5060"));
    const int32_t leg = open_leg("c1@h", "a", "b");
    sip_message m = received_response(183, "Progress", "INVITE", std::string(r.header) + "\r\n");
    m.port = leg;
    travel_backward(m);
    EXPECT_EQ(call_port_at(leg)->proxy_mode, r.on);
  }

  empty_tables();
  const int32_t leg = open_leg("c1@h", "a", "b");
  const std::string sdp_text =
      "v=0\r\no=- 1 1 IN IP4 198.51.100.5\r\ns=-\r\nc=IN IP4 198.51.100.5\r\nt=0 0\r\na=ice-ufrag:SU\r\na=ice-pwd:SP\r\n"
      "m=audio 4000 RTP/AVP 0\r\n";
  sip_message m = received_response(200, "Ok", "INVITE",
                                    "Content-Type: application/sdp\r\nLocal-Ice-Ufrag: LU\r\nLocal-Ice-Pwd: LP\r\n",
                                    sdp_text);
  m.port = leg;
  m.webrtc = true;
  travel_backward(m);
  const call_port& port = *call_port_at(leg);
  EXPECT_EQ(s(port.ice_ufrag), "SU");
  EXPECT_EQ(s(port.ice_pwd), "SP");
  EXPECT_EQ(s(port.local_ice_pwd), "LP");
  EXPECT_TRUE(port.is_webrtc);
}

}  // namespace
