#include "pbx/soap/call_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/up_handlers.h"
#include "bus/soap_dispatch.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/call_control_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_kind_standin.h"
#include "pbx/incoming_call.h"
#include "pbx/soap/start_dialog.h"
#include "bus/post_dialog.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/call_events.h"
#include "server/core/start_dialog.h"
#include "tests/support/log_capture.h"
#include "tests/support/posted_messages.h"
#include "tests/support/payload_fields.h"

namespace {

// The program fills the control side's table at start-up; so do these tests.
const bool up_handlers_installed = (install_up_handlers(), true);


// What reached the call control, one text per call.
std::vector<std::string> seen;
std::vector<call_response> responses;

std::string text(const str& s) { return raw_text(s); }

class call_events : public ::testing::Test {
 protected:
  void SetUp() override {
    legs.clear();
    cobjs.clear();
    saved_domains_persist = domains.persist;
    domains.set_persist(false);
    domains.clear();
    seen.clear();
    responses.clear();
    call_response_observer = [](int32_t leg, const call_response& r) {
      responses.push_back(r);
      seen.push_back("response leg " + std::to_string(leg));
    };
    cobj_kind_observer = [](const char* handler, int32_t call, const str& arguments) {
      seen.push_back(std::string(handler) + " call " + std::to_string(call) + " " + text(arguments));
    };
    leg_notice_observer = [](const char* op, int32_t leg, const leg_notice& n) {
      seen.push_back(std::string(op) + " leg " + std::to_string(leg) + " " + text(n.port) + " " + text(n.value));
    };
    leg_refer_observer = [](int32_t leg, const leg_refer& r) {
      seen.push_back("refer leg " + std::to_string(leg) + " " + text(r.port) + " " + text(r.refer_to) + " " +
                     text(r.referred_by) + " " + text(r.user_agent) + " " + std::to_string(r.cseq));
    };
  }
  void TearDown() override {
    legs.clear();
    cobjs.clear();
    domains.clear();
    domains.set_persist(saved_domains_persist);
    cobj_delete_timers.clear();
    call_response_observer = nullptr;
    cobj_kind_observer = nullptr;
    leg_notice_observer = nullptr;
    leg_refer_observer = nullptr;
    posted_down.clear();
  }

  // A leg row of call object `call` as the call control leaves it before the
  // server reports the port.
  static int32_t add_leg(const char* cid, int32_t call, const char* id = "") {
    int32_t leg = legs.create_row(false);
    legs.set(leg, col_legs_cid, str(cid), false, false);
    legs.set(leg, col_legs_id, str(id), false, false);
    legs.set(leg, col_legs_ref, str::str_int(call), false, false);
    return leg;
  }

  // What process_soap does with one message: the handler of its kind gets
  // the payload.
  static void dispatch(const str& message) {
    auto [kind, payload] = soap_outer(message);
    ASSERT_GE(kind, 0);
    ASSERT_NE(up_handlers[static_cast<size_t>(kind)], nullptr) << "kind " << kind;
    up_handlers[static_cast<size_t>(kind)](payload);
  }

  bool saved_domains_persist = false;
};

class sip_log : public log_capture {
 public:
  sip_log() {
    saved = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
  }
  ~sip_log() { system_log.level[log_cat_sip] = saved; }

 private:
  uint32_t saved = 0;
};

TEST_F(call_events, PortAllocatedNamesTheLegForLaterEvents) {
  int32_t leg = add_leg("out-1@pbx", 70, "out-1@pbx");
  sip_log log;
  dispatch(build_port_allocated("out-1@pbx", "17"));
  EXPECT_EQ(legs.get(leg, col_legs_id), str("17"));
  EXPECT_TRUE(log.has("Leg " + std::to_string(leg) + " uses port 17 for call-ID out-1@pbx"));
  dispatch(build_hangup(17, "bye", ""));
  EXPECT_FALSE(legs.row_exists(leg));
}

TEST_F(call_events, PortAllocatedIgnoresWhatNamesNoLegOrNoPort) {
  int32_t leg = add_leg("out-2@pbx", 70, "out-2@pbx");
  int32_t blank = add_leg("", 71);  // a row without Call-ID must never be taken
  const std::pair<const char*, const char*> cases[] = {
      {"unknown@pbx", "5"}, {"", "6"}, {"out-2@pbx", ""}, {"out-2@pbx", "1024"}, {"out-2@pbx", "-1"},
      {"out-2@pbx", "7x"}};
  for (const auto& [call_id, port] : cases) {
    SCOPED_TRACE(std::string(call_id) + " " + port);
    dispatch(build_port_allocated(call_id, port));
    EXPECT_EQ(legs.get(leg, col_legs_id), str("out-2@pbx"));
    EXPECT_EQ(legs.get(blank, col_legs_id), str());
  }
}

TEST_F(call_events, LegEventsReachTheCallControl) {
  int32_t leg = add_leg("in-1@phone", 80, "12");
  std::string l = " leg " + std::to_string(leg) + " 12 ";
  struct Case {
    const char* name;
    str message;
    std::string expected;
  } cases[] = {
      {"15", build_dtmf(12, '*'), "on_leg_dtmf" + l + "*"},
      {"21", build_refer(12, "<sip:42@h>", "<sip:40@h>", "UA/1", 7), "refer" + l + "<sip:42@h> <sip:40@h> UA/1 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    dispatch(c.message);
    EXPECT_EQ(seen, std::vector<std::string>{c.expected});
  }
}

TEST_F(call_events, CodecChangeIsStoredInTheLeg) {
  int32_t leg = add_leg("in-1@phone", 80, "12");
  dispatch(build_codec_change(12, "PCMA/8000"));
  EXPECT_EQ(legs.get(leg, col_legs_codec), str("PCMA/8000"));
  dispatch(build_codec_change(12, ""));
  EXPECT_EQ(legs.get(leg, col_legs_codec), str());
}

TEST_F(call_events, MediaDirectionHoldsTheLeg) {
  int32_t call = cobjs.create_row(false);
  int32_t leg = add_leg("in-1@phone", call, "12");
  legs.set(leg, col_legs_ref, str::str_int(call), false, false);
  dispatch(build_media_direction(12, "inactive"));
  EXPECT_FALSE(cobjs.get(call, col_cobjs_hs).empty());
  EXPECT_EQ(legs.get(leg, col_legs_state), str("holding"));
}

TEST_F(call_events, EndOfFileAndHangupReachTheCallsKind) {
  int32_t call = cobjs.create_row(false);
  cobjs.set(call, col_cobjs_type, str("attendant"), false, false);
  int32_t leg = add_leg("in-1@phone", call, "12");
  cobjs.set(call, col_cobjs_leg, str::str_int(leg), false, false);
  add_leg("out-1@pbx", call, "13");  // keeps the call, and its record, from ending here
  std::string c = " call " + std::to_string(call) + " ";
  dispatch(build_end_of_play_list(12, "$a/welcome.wav"));
  EXPECT_EQ(seen, std::vector<std::string>{"attendant on_audio_end" + c});
  seen.clear();
  dispatch(build_hangup(12, "cancel", "VQ"));
  EXPECT_EQ(seen, std::vector<std::string>{"attendant on_hangup" + c + std::to_string(leg) + " " + std::to_string(leg)});
  EXPECT_FALSE(legs.row_exists(leg));
}

TEST_F(call_events, EventsOfUnknownLegsLogNotFound) {
  add_leg("in-1@phone", 80, "12");
  sip_log log;
  struct Case {
    str message;
    const char* line;
  } cases[] = {
      {build_end_of_play_list(13, "x"), "EOF: Call 13 not found"},
      {build_dtmf(13, '1'), "DTMF: Call 13 not found"},
      {build_media_direction(13, "sendonly"), "Hold: Call 13 not found"},
      {build_refer(13, "a", "b", "c", 1), "Refer: Call 13 not found"},
      {build_codec_change(13, "PCMU/8000"), "Set codec: Call 13 not found"},
      {build_hangup(13, "bye", ""), "Hangup: Call 13 not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    dispatch(c.message);
    EXPECT_TRUE(log.has(c.line));
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(responses.empty());
}

TEST_F(call_events, HangupFallsBackToTheSipCallId) {
  int32_t leg = add_leg("in-2@phone", 81, "");
  dispatch(soap_tlv(18, soap_tlv(19, str("in-2@phone")) + soap_tlv(107, str("reject"))));
  EXPECT_FALSE(legs.row_exists(leg));
}

TEST_F(call_events, ResponseFillsTheRecord) {
  add_leg("out-3@pbx", 82, "4");
  dispatch(build_call_response(4, 183, "Session Progress", 2, "INVITE", "sendonly", "<sip:b@h>", true, "supported",
                               "v=0", "UA/2"));
  ASSERT_EQ(responses.size(), 1u);
  const call_response& r = responses[0];
  EXPECT_EQ(r.port, str("4"));
  EXPECT_EQ(r.code, 183);
  EXPECT_EQ(r.reason, str("Session Progress"));
  EXPECT_EQ(r.cseq, 2u);
  EXPECT_EQ(r.method, str("INVITE"));
  EXPECT_EQ(r.media_direction, str("sendonly"));
  EXPECT_EQ(r.contact, str("<sip:b@h>"));
  EXPECT_TRUE(r.has_sdp);
  EXPECT_EQ(r.early_media, str("supported"));
  EXPECT_EQ(r.body, str("v=0"));
  EXPECT_EQ(r.user_agent, str("UA/2"));
  EXPECT_FALSE(r.flag);

  // A response for a port no leg row names goes nowhere.
  dispatch(build_call_response(5, 200, "OK", 2, "INVITE", "sendrecv", "", false, "", "", ""));
  EXPECT_EQ(responses.size(), 1u);
}

TEST_F(call_events, TerminateHangsUpTheCallOfALiveLeg) {
  int32_t call = cobjs.create_row(false);
  cobjs.set(call, col_cobjs_domain, str("3"), false, false);
  int32_t live = add_leg("a@phone", call, "20");
  int32_t ended = add_leg("b@phone", call, "21");
  legs.set(ended, col_legs_state, str("terminated"), false, false);
  add_leg("c@phone", 0, "22");
  sip_log log;
  dispatch(build_terminate_call(21));
  dispatch(build_terminate_call(22));
  dispatch(build_terminate_call(23));
  EXPECT_TRUE(cobj_delete_timers.empty());
  EXPECT_TRUE(legs.get(live, col_legs_state).empty());
  dispatch(build_terminate_call(20));
  // The call is hung up: its live leg ends with 486 and the call waits for
  // its delayed end.
  EXPECT_EQ(legs.get(live, col_legs_state), str("terminated"));
  EXPECT_EQ(legs.get(live, col_legs_code), str("486"));
  ASSERT_EQ(cobj_delete_timers.size(), 1u);
  EXPECT_TRUE(cobj_delete_timers[call].is_armed());
  EXPECT_TRUE(log.has("Terminating call 20"));
}

TEST_F(call_events, ClientCodeGoesToTheCallObject) {
  int32_t call = cobjs.create_row(false);
  add_leg("a@phone", call, "30");
  add_leg("b@phone", 0, "31");
  dispatch(build_client_code(30, "4711"));
  dispatch(build_client_code(31, "999"));
  dispatch(build_client_code(32, "888"));
  EXPECT_EQ(cobjs.get(call, col_cobjs_cmc), str("4711"));
  EXPECT_EQ(cobjs.row_count(), 1);
}

incoming_leg_request incoming(int32_t port) {
  incoming_leg_request r;
  r.port = port;
  r.call_id = "abc@phone";
  r.from = "\"Alice\" <sip:40@example.com>";
  r.to = "<sip:41@example.com>";
  r.contact = "<sip:40@192.0.2.5:5060>";
  r.request_target = "sip:41@example.com;user=phone";
  r.transport = "udp:192.0.2.5:5060";
  r.connection = "udp:0";
  r.codec = 8;
  r.body = "v=0";
  r.source = ip_endpoint(parse_ip_adr(str("[2001:db8::5]")), 5062);
  return r;
}

TEST_F(call_events, PolicyRequestAndIncomingCallDecodeTheLeg) {
  incoming_leg_request r = incoming(12);
  r.trunk = "3";
  r.p_preferred_identity = "<sip:ppi@h>";
  r.registration = "reg-1";
  r.p_asserted_identity = "<sip:pai@h>";
  r.remote_party_id = "<sip:rpi@h>";
  // The authentication request's record as its handler builds it.
  incoming_call_info a;
  decode_incoming_call_info(soap_outer(build_call_leg_policy_request(r)).second, a);
  EXPECT_EQ(a.leg_id, str("12"));
  EXPECT_EQ(a.from.get_display_name(), str("Alice"));
  EXPECT_EQ(a.from.get_uri().user_or_number(), str("40"));
  EXPECT_EQ(a.to.get_uri().user_or_number(), str("41"));
  EXPECT_EQ(a.request_uri.text, str("sip:41@example.com;user=phone"));
  EXPECT_EQ(a.trunk, str("3"));
  EXPECT_EQ(a.ppi, str("<sip:ppi@h>"));
  EXPECT_EQ(a.registration, str("reg-1"));
  EXPECT_EQ(a.pai, str("<sip:pai@h>"));
  EXPECT_EQ(a.rpi, str("<sip:rpi@h>"));
  EXPECT_EQ(a.source_text, str("udp:192.0.2.5:5060"));
  EXPECT_EQ(a.connection, str("udp:0"));
  EXPECT_EQ(a.packet, str("v=0"));
  EXPECT_EQ(a.source.address.length(), 16);
  EXPECT_EQ(a.source.port, 5062);
  // Only the accepted call carries these.
  EXPECT_TRUE(a.call_id.empty());
  EXPECT_TRUE(a.user_agent.empty());

  r.privacy = true;
  r.auto_answer = "true";
  r.replaces = "x;to-tag=1;from-tag=2";
  r.diversion = "<sip:div@h>";
  r.user_agent = "Phone/2";
  r.history_info = {"<sip:a@h>;index=1", "<sip:b@h>;index=1.1"};
  // The accepted call's record as its handler builds it.
  incoming_call_info c;
  decode_incoming_call_info(soap_outer(build_incoming_call(r)).second, c);
  EXPECT_EQ(c.leg_id, a.leg_id);
  EXPECT_EQ(c.call_id, str("abc@phone"));
  EXPECT_EQ(c.contact.get_uri().get_host(), str("192.0.2.5"));
  EXPECT_EQ(c.codec, str("8"));
  EXPECT_EQ(c.replaces, str("x;to-tag=1;from-tag=2"));
  EXPECT_TRUE(c.privacy);
  EXPECT_EQ(c.auto_answer, str("true"));
  EXPECT_EQ(c.diversion.get_uri().user_or_number(), str("div"));
  EXPECT_EQ(c.user_agent, str("Phone/2"));
  EXPECT_EQ(c.history_info, r.history_info);
  EXPECT_EQ(c.raw_message, soap_outer(build_incoming_call(r)).second);
}

TEST_F(call_events, PrivacyIsOnlyTheExactWordTrue) {
  const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"true", true}, {"TRUE", false}, {"", false},
                                                {"id", false}};
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word ? word : "absent");
    str payload = soap_tlv_int(19, 5) + soap_tlv(131, str("x@h"));
    if (word) payload += soap_tlv(103, str(word));
    incoming_call_info c;
    decode_incoming_call_info(payload, c);
    EXPECT_EQ(c.privacy, expected);
  }
}

TEST_F(call_events, UpHandlersCoverEveryCallEventKind) {
  for (int kind : {14, 15, 16, 17, 18, 19, 21, 22, 31, 32, 50, 83}) {
    SCOPED_TRACE(kind);
    EXPECT_NE(up_handlers[static_cast<size_t>(kind)], nullptr);
  }
}

TEST_F(call_events, GarbagePayloadsReachNoLegAndDoNotCrash) {
  add_leg("", 90, "");  // rows without id or Call-ID must never match
  std::vector<str> payloads = {str(),
                               str("\x13", 1),
                               str("\x13\xff\xff\xff" "12", 6),
                               soap_tlv(19, str()),
                               soap_tlv(87, str()) + soap_tlv(86, str()),
                               soap_tlv(26, str("not a number")) + soap_tlv(36, str("-5")),
                               soap_tlv(101, str("99999999999999999")) + soap_tlv(4, str("\x01", 1)),
                               str::str_repeat('\xff', 200),
                               str::str_repeat('\0', 64)};
  for (const str& p : payloads) {
    SCOPED_TRACE(raw_text(p).substr(0, 16));
    for (int kind : {14, 15, 16, 17, 18, 19, 21, 22, 31, 32, 50, 83}) up_handlers[static_cast<size_t>(kind)](p);
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(responses.empty());
  EXPECT_TRUE(cobj_delete_timers.empty());
  EXPECT_EQ(legs.get(legs.first(), col_legs_id), str());
}

TEST_F(call_events, MulticastDialogTakesTheDomainsLongestCall) {
  int32_t domain = domains.create_row(false);
  domains.set(domain, col_domains_max_call_duration, str("900"), false, false);
  int32_t plain = domains.create_row(false);
  post_start_multicast_dialog(domain, "page-1", "ip:239.0.0.1:5004", "", "PCMU/8000");
  post_start_multicast_dialog(plain, "page-2", "ip:239.0.0.1:5004", "Hall", "");
  ASSERT_EQ(posted_down.size(), 2u);
  soap_field_list first = payload_fields(soap_outer(posted_down[0]).second);
  EXPECT_EQ(first.back(), std::make_pair(48, std::string("900")));
  soap_field_list second = payload_fields(soap_outer(posted_down[1]).second);
  EXPECT_EQ(second.back().first, 48);
  EXPECT_EQ(second.back().second, raw_text(ctrl_read_registry(reg_max_call_duration)));
}

}  // namespace

namespace {

// The whole road of a leg that cannot start: the server's start-dialog
// handler reports it, the control side's dispatch hands the 503 to the call
// control for the leg's row, named as the row knows it at that moment.
class failed_leg : public call_events {
 protected:
  void SetUp() override {
    call_events::SetUp();
    posted_up.clear();
    wipe_call_ports();
  }
  void TearDown() override {
    wipe_call_ports();
    posted_up.clear();
    call_events::TearDown();
  }
  // The DTLS clean-up of the freed slot goes to the browser-phone side,
  // which has no handler in this program.
  static void deliver_up() {
    for (const str& m : posted_up)
      if (soap_outer(m).first != 25) dispatch(m);
    posted_up.clear();
  }
};

TEST_F(failed_leg, NoFreePortReachesTheLegAs503) {
  int32_t leg = add_leg("full@pbx", 60, "full@pbx");
  for (int32_t i = 0; i < call_port_count; ++i) ASSERT_GE(allocate_call_port(str::str_int(i), str("1")), 0);
  start_dialog_request r;
  r.call_id = "full@pbx";
  r.request_target = "<sip:41@192.0.2.10>";
  soap_start_dialog_set(soap_outer(build_start_dialog(r)).second);
  deliver_up();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].code, 503);
  EXPECT_EQ(seen, std::vector<std::string>{"response leg " + std::to_string(leg)});
  EXPECT_EQ(legs.get(leg, col_legs_id), str("full@pbx"));
}

TEST_F(failed_leg, UnusablePagingTargetReachesTheLegAs503) {
  int32_t leg = add_leg("page@pbx", 61, "page@pbx");
  soap_start_dialog_set(soap_outer(build_start_multicast_dialog(0, "page@pbx", "rtp:239.0.0.1:5004", "", "", 0)).second);
  deliver_up();
  str port = legs.get(leg, col_legs_id);
  ASSERT_NE(port, str("page@pbx"));
  EXPECT_LT(call_port_at(port.to_int())->port_index, 0);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].port, port);
  EXPECT_EQ(responses[0].code, 503);
  EXPECT_EQ(responses[0].reason, str("Service Unavailable"));
}

}  // namespace
