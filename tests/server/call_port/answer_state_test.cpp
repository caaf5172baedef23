// The answer state of a call leg on a double of the leg: offer/answer
// steps, hold and release, UPDATE or re-INVITE, time-outs, payload map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/answer_state.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/server_settings.h"

namespace answer_state_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

const char* const audio = "v=0\r\no=- 1 5 IN IP4 192.0.2.2\r\ns=-\r\nc=IN IP4 192.0.2.2\r\nt=0 0\r\n"
                          "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                          "a=rtpmap:101 telephone-event/8000\r\n";

struct payload_map_double {
  std::map<int32_t, int32_t> types;  // payload type -> codec
  void clear() { types.clear(); }
  void set(int32_t pt, int32_t codec) { types[pt] = codec; }
  int32_t codec_of(int32_t pt) const { auto it = types.find(pt); return it == types.end() ? -1 : it->second; }
  int32_t payload_type_of(int32_t codec) const {
    for (auto& [pt, c] : types)
      if (c == codec) return pt;
    return -1;
  }
};

sip_message invite() {
  return sip_message(str("INVITE sip:41@192.0.2.1 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.2;branch=z9hG4bK1\r\n"
                         "From: <sip:42@x>;tag=far1\r\nTo: <sip:41@x>\r\nCall-ID: c7\r\nCSeq: 3 INVITE\r\n"
                         "Content-Length: 0\r\n\r\n"));
}

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  str call_id = str("c7");
  name_addr local_party = name_addr(str("<sip:41@x>;tag=local7"));
  name_addr remote_party = name_addr(str("<sip:42@x>;tag=far1"));
  int32_t state_code = 200;
  str answer_reason = str("Ok");
  bool answer_applied = false;
  bool no_early_media = false;
  uint64_t connect_time = 0;
  int32_t oa_state = 0;
  int32_t transparent_state = 0;
  std::vector<int32_t> available_codecs{0};
  bool codecs_found = true;
  sdp local_sdp = sdp(str(audio));
  sdp remote_sdp = sdp(str(audio));
  payload_map_double payload_map;
  int32_t send_codec = -1;
  bool held = false;
  int32_t inactive_packets = 5;
  str srtp_tx_key;
  str local_ssrc = str("\1\2\3\4", 4);
  int32_t tx_seq = 1;
  sip_message received_invite;
  sip_message received_request;
  bool update_supported = false;
  std::vector<std::string> actions;
  std::vector<sip_message> requests;

  void update_available_codecs() {
    actions.push_back("codecs");
    if (codecs_found) available_codecs = {0};
  }
  void write_media_attributes() { actions.push_back("rtpmap"); }
  void update_crypto_attribute() { actions.push_back("crypto"); }
  void rekey_srtp_tx() { actions.push_back("tx keys"); }
  void set_rtp_timeout(int32_t seconds) { actions.push_back("timeout " + std::to_string(seconds)); }
  void determine_pt_mode() { actions.push_back("pt mode"); }
  void update_session() { update_session_on(*this); }
  void prepare_answer_codecs() { prepare_answer_codecs_on(*this); }
  void connect() { connect_on(*this); }
  void send_hangup(const str& reason) { actions.push_back("hangup " + s(reason)); }
  void send_invite_response(int32_t code, const str& reason) {
    actions.push_back(std::to_string(code) + " " + s(reason));
  }
  void send_invite_response(int32_t code, const str&, const sdp& description) {
    actions.push_back(std::to_string(code) + " with " + s(description.type));
  }
  sdp transparent_offer() { sdp d{str(audio)}; d.type = str("alternative"); return d; }
  void send_request(sip_message& m) {
    actions.push_back(s(m.method));
    requests.push_back(m);
  }
  void set_tx_codec(int32_t codec) { send_codec = codec; }
  void set_response_contact(sip_message&, const sip_message&) {}
};

// What the record reaches through free functions of its own.
void report_media_direction(leg_double& leg, const str& mode) { leg.actions.push_back("mode " + s(mode)); }
void resume_sending(leg_double& leg) { leg.actions.push_back("resume"); }
void forget_linked_receive_state(leg_double& leg) { leg.actions.push_back("forget linked"); }
void supported_list(leg_double&, sip_message& m) { m.add_header(str("Supported"), str("x")); }

class answer_state_test : public ::testing::Test {
 protected:
  void SetUp() override { srv_run_mutex.lock("answer_state_test", 1); }
  void TearDown() override {
    srv_run_mutex.unlock("answer_state_test", 2);
    for (int index : {reg_timeout_connected, reg_timeout_hold, reg_support_update}) set_server_setting(index, str());
  }
  void setting(int index, const char* value) {
    srv_run_mutex.unlock("answer_state_test", 3);
    set_server_setting(index, str(value));
    srv_run_mutex.lock("answer_state_test", 4);
  }
  leg_double leg;
};

TEST_F(answer_state_test, offer_answer_steps_by_state_and_code) {
  struct row {
    int32_t state;
    int32_t code;
    bool answering;  // an INVITE is being answered
    int32_t next_state;
    std::vector<std::string> actions;
  } rows[] = {
      {0, 183, true, 3, {"183 with offer"}},
      {2, 200, true, 3, {"200 with offer"}},
      {1, 183, true, 4, {"183 with answer"}},
      {1, 200, true, 5, {"200 with answer"}},
      {4, 180, true, 4, {"180 with answer"}},
      {4, 200, true, 5, {"200 with answer"}},
      {5, 200, true, 5, {"200 with answer"}},
      {1, 200, false, 5, {"INVITE"}},  // no INVITE to answer: a request of its own
      {0, 183, false, 3, {}},          // provisional without UPDATE: nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " " + std::to_string(r.code));
    leg_double l;
    l.oa_state = r.state;
    l.state_code = r.code;
    if (r.answering) l.received_invite = invite();
    update_session_on(l);
    EXPECT_EQ(l.oa_state, r.next_state);
    EXPECT_EQ(l.actions, r.actions);
  }
}

TEST_F(answer_state_test, state_4_sends_the_final_answer_before_the_payload_map_is_rebuilt) {
  leg.oa_state = 4;
  leg.received_invite = invite();
  leg.payload_map.set(0, 3);  // a map the local description would change
  update_session_on(leg);
  EXPECT_EQ(leg.actions, std::vector<std::string>{"200 with answer"});
  EXPECT_EQ(leg.payload_map.codec_of(0), 3);
  leg.oa_state = 1;
  update_session_on(leg);
  EXPECT_EQ(leg.payload_map.codec_of(0), 2);  // rebuilt this time: PCMU
}

TEST_F(answer_state_test, codes_that_send_nothing_or_a_no_early_media) {
  log_capture log;
  log_levels levels({log_cat_sip}, 9);
  leg.received_invite = invite();
  for (int32_t code : {0, 100}) {
    leg.state_code = code;
    update_session_on(leg);
  }
  leg.state_code = 486;
  update_session_on(leg);
  EXPECT_TRUE(has_line(log, log_cat_sip, 8, "Update: Don't update codecs because call is in state 486"));
  leg.state_code = 180;
  leg.no_early_media = true;
  update_session_on(leg);
  EXPECT_EQ(leg.actions, std::vector<std::string>{"180 Ringing"});
  EXPECT_EQ(leg.oa_state, 0);
}

TEST_F(answer_state_test, update_or_reinvite) {
  struct row {
    bool allows_update;
    const char* support_update;
    int32_t code;
    const char* method;  // empty: nothing sent
  } rows[] = {{true, "", 200, "UPDATE"},        {true, "FALSE", 200, "UPDATE"},
              {true, "false", 200, "INVITE"},   {false, "", 200, "INVITE"},
              {true, "", 183, "UPDATE"},        {false, "", 183, ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.support_update) + " " + std::to_string(r.code));
    setting(reg_support_update, r.support_update);
    leg_double l;
    l.update_supported = r.allows_update;
    l.state_code = r.code;
    l.oa_state = 5;
    update_session_on(l);
    std::vector<std::string> expected;
    if (*r.method) expected.push_back(r.method);
    EXPECT_EQ(l.actions, expected);
    EXPECT_EQ(l.answer_applied, std::string(r.method) == "INVITE");
    if (l.requests.empty()) continue;
    sip_message& m = l.requests[0];
    EXPECT_EQ(s(m.get_header(str("Allow-Events"), str())), "refer");
    ASSERT_EQ(m.bodies.size(), 1u);
    EXPECT_EQ(s(m.bodies[0].sdps[0].type), "answer");
  }
}

TEST_F(answer_state_test, hold_and_release_with_srtp) {
  setting(reg_timeout_connected, "5");
  setting(reg_timeout_hold, "120");
  leg.answer_applied = true;
  leg.oa_state = 5;
  leg.srtp_tx_key = str("k");
  leg.remote_sdp.set_audio_direction(str("sendonly"));
  apply_answer_on(leg);
  EXPECT_TRUE(leg.held);
  EXPECT_EQ(leg.inactive_packets, 0);
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"codecs", "rtpmap", "INVITE", "mode sendonly", "timeout 120",
                                                   "pt mode"}));
  leg.actions.clear();
  const str old_key = leg.srtp_tx_key;
  const str old_ssrc = leg.local_ssrc;
  leg.remote_sdp.set_audio_direction(str("sendrecv"));
  apply_answer_on(leg);
  EXPECT_FALSE(leg.held);
  EXPECT_EQ(leg.srtp_tx_key.length(), 30);
  EXPECT_NE(leg.srtp_tx_key, old_key);
  EXPECT_EQ(leg.local_ssrc.length(), 4);
  EXPECT_GE(leg.tx_seq, 16384);
  EXPECT_LE(leg.tx_seq, 49151);
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"codecs", "crypto", "tx keys", "rtpmap", "INVITE", "mode sendrecv",
                                                   "tx keys", "resume", "forget linked", "timeout 10", "pt mode"}));
}

TEST_F(answer_state_test, state_codes) {
  struct row {
    int32_t code;
    bool applied;
    int32_t transparent_state;
    std::vector<std::string> actions;
  } rows[] = {
      {180, false, 0, {}},
      {200, false, 0, {"200 with answer"}},  // connect: the description goes out
      {200, true, 2, {"timeout 10"}},
      {486, false, 0, {"486 R"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    leg_double l;
    l.state_code = r.code;
    l.answer_reason = str("R");
    l.answer_applied = r.applied;
    l.transparent_state = r.transparent_state;
    l.oa_state = 1;
    l.received_invite = invite();
    apply_answer_on(l);
    if (r.code == 200 && !r.applied) EXPECT_NE(l.connect_time, 0u);
    EXPECT_EQ(l.actions, r.actions);
    EXPECT_TRUE(l.answer_applied);
  }
}

TEST_F(answer_state_test, connect_without_codec_is_refused) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg.available_codecs.clear();
  leg.codecs_found = false;
  connect_on(leg);
  EXPECT_EQ(leg.state_code, 415);
  EXPECT_EQ(s(leg.answer_reason), "Unsupported Media Type");
  EXPECT_EQ(leg.connect_time, 0u);
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"codecs", "hangup bye"}));
  EXPECT_TRUE(has_line(log, log_cat_media, 5, "Port 7: Available codec list is empty when trying to connect"));
}

TEST_F(answer_state_test, payload_map_from_the_local_description) {
  struct row {
    const char* media;
    std::map<int32_t, int32_t> map;
    int32_t send_codec;
  } rows[] = {
      {"m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
       "a=rtpmap:101 telephone-event/8000\r\n",
       {{0, 2}, {8, 3}, {101, 1}}, 0},  // codec ids: PCMU 2, PCMA 3, telephone-event 1
      // A static type wins over a dynamic one of the same codec; bad lines stay out.
      {"m=audio 4000 RTP/AVP 96 0 97 x 99\r\na=rtpmap:96 PCMU/8000\r\na=RTPMAP:97 pcma/8000\r\n"
       "a=rtpmap:x PCMA/8000\r\na=rtpmap:98\r\na=fmtp:97 x\r\n",
       {{0, 2}, {97, 3}}, -1},
      {"m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", {}, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.media);
    leg_double l;
    l.local_sdp = sdp(str((std::string("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\n") + r.media).c_str()));
    l.payload_map.set(0, 0);
    apply_local_codecs_on(l);
    if (std::string(r.media).rfind("m=video", 0) == 0) {
      EXPECT_EQ(l.payload_map.types, (std::map<int32_t, int32_t>{{0, 0}}));  // untouched
      continue;
    }
    EXPECT_EQ(l.payload_map.types, r.map);
    EXPECT_EQ(l.send_codec, r.send_codec);
  }
}

TEST_F(answer_state_test, an_update_with_an_offer_is_answered_with_the_description) {
  std::vector<sip_message> sent;
  static std::vector<sip_message>* out = &sent;
  send_packet_observer = [](const sip_message& m) { out->push_back(m); };
  leg.received_request = invite();
  sip_message update = invite();
  update.bodies.emplace_back(sdp(str(audio)));
  answer_with_sdp_on(leg, update);
  sip_message plain = invite();
  leg.received_request = plain;
  answer_with_sdp_on(leg, plain);
  send_packet_observer = nullptr;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].status, 200);
  ASSERT_EQ(sent[0].bodies.size(), 1u);
  EXPECT_EQ(s(sent[0].bodies[0].sdps[0].type), "answer");
  EXPECT_EQ(s(sent[0].bodies[0].sdps[0].session_version), "6");
  EXPECT_TRUE(sent[1].bodies.empty());
  EXPECT_EQ(leg.oa_state, 5);
  EXPECT_TRUE(leg.received_request.method.empty());
}

}  // namespace answer_state_test
