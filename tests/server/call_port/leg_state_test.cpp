// The state code, answer and hang-up of a call leg on the real record: what
// the control side's codes make the leg send, as its peer would get it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/signalling_standin.h"
#include "tests/server/call_port/signalling_leg.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace leg_test;

const char* const offer = "v=0\r\no=- 1 1 IN IP4 192.0.2.7\r\ns=-\r\nc=IN IP4 192.0.2.7\r\nt=0 0\r\n"
                          "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

std::string invite_text(bool with_offer) {
  std::string body = with_offer ? offer : "";
  return "INVITE sip:41@pbx.example.com SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK1\r\n"
         "From: \"Alice\" <sip:40@example.com>;tag=far1\r\nTo: <sip:41@pbx.example.com>\r\n"
         "Call-ID: leg-5@example.com\r\nCSeq: 1 INVITE\r\nContact: <sip:40@192.0.2.7:5062>\r\n" +
         std::string(with_offer ? "Content-Type: application/sdp\r\n" : "") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int32_t pcmu() { return codec_id_of_name(str("PCMU/8000")); }

class leg_state : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    leg->codec_preferences = {pcmu()};
    leg->state_given = true;
  }
  // An incoming leg that received an INVITE, with its offer when asked.
  void incoming(bool with_offer, bool common_codec = true) {
    leg->incoming = true;
    leg->received_invite = parse(invite_text(with_offer));
    if (!with_offer) return;
    leg->remote_sdp = sdp(str(offer));
    leg->oa_state = 1;
    if (common_codec) leg->payload_map.set(0, pcmu());
    leg->update_available_codecs();  // as taking the offer does
  }
  // The responses to the INVITE: "183 answer" with the role of their
  // description, or the bare code. A response without a description may
  // still come from the responder's stand-in.
  static std::vector<std::string> responses() {
    std::vector<std::string> out;
    for (const sip_message& m : sent) {
      if (m.is_request) continue;
      std::string text = std::to_string(m.status) + " " + s(m.reason);
      if (!m.bodies.empty() && !m.bodies.front().sdps.empty()) text += " " + s(m.bodies.front().sdps.front().type);
      out.push_back(text);
    }
    for (const standin_call& c : calls_of("send_invite_response")) out.push_back(c.arguments[1] + " " + c.arguments[2]);
    return out;
  }
  static std::vector<std::string> request_methods() {
    std::vector<std::string> out;
    // The fixture keeps every sent request in both lists: read one.
    for (const sip_message& m : requests) out.push_back(s(m.method));
    return out;
  }
  static const sip_message& request_of(const char* method) {
    for (const sip_message& m : requests)
      if (s(m.method) == method) return m;
    ADD_FAILURE() << "no " << method;
    return requests.front();
  }
};

TEST_F(leg_state, outgoing_leg_sends_its_invite_once) {
  set_port_state(slot, 100, str("Trying"));
  EXPECT_EQ(request_methods(), std::vector<std::string>{"INVITE"});
  const sip_message& invite = request_of("INVITE");
  ASSERT_FALSE(invite.bodies.empty());
  ASSERT_FALSE(invite.bodies.front().sdps.empty());
  EXPECT_EQ(s(invite.bodies.front().sdps.front().type), "offer");
  EXPECT_TRUE(leg->invite_outstanding);
  EXPECT_NE(leg->invite_time, 0u);
  EXPECT_EQ(s(leg->progress_state), "NR");
  EXPECT_EQ(leg->oa_state, 3);
  set_port_state(slot, 100, str("Trying"));  // the same code: nothing more
  EXPECT_EQ(request_methods().size(), 1u);
  EXPECT_TRUE(responses().empty());
}

TEST_F(leg_state, incoming_leg_rings_then_answers_with_its_description) {
  incoming(true);
  set_port_state(*leg, 183, str("Session Progress"));
  EXPECT_EQ(responses(), std::vector<std::string>{"183 Session Progress answer"});
  EXPECT_EQ(leg->oa_state, 4);
  EXPECT_EQ(leg->connect_time, 0u);
  sent.clear();
  set_port_state(*leg, 200, str("Ok"));
  EXPECT_EQ(responses(), std::vector<std::string>{"200 Ok answer"});
  EXPECT_EQ(leg->oa_state, 5);
  EXPECT_NE(leg->connect_time, 0u);
  EXPECT_EQ(leg->payload_map.codec_of(0), pcmu());
  EXPECT_TRUE(request_methods().empty());
}

TEST_F(leg_state, plain_ringing_and_an_invite_without_offer) {
  incoming(false);
  leg->no_early_media = true;
  set_port_state(*leg, 180, str("Ringing"));
  EXPECT_EQ(responses(), std::vector<std::string>{"180 Ringing"});
  EXPECT_FALSE(leg->hangup_sent);
  // Answered without an offer received: the 200 carries the leg's offer.
  calls.clear();
  sent.clear();
  requests.clear();
  set_port_state(*leg, 200, str("Ok"));
  EXPECT_EQ(responses(), std::vector<std::string>{"200 Ok offer"});
  EXPECT_NE(leg->connect_time, 0u);
}

TEST_F(leg_state, invite_without_offer_answered_at_once_sends_the_offer) {
  incoming(false);
  set_port_state(*leg, 200, str("Ok"));
  EXPECT_EQ(responses(), std::vector<std::string>{"200 Ok offer"});
  EXPECT_FALSE(leg->hangup_sent);
}

TEST_F(leg_state, no_common_codec_refuses_with_415) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  incoming(true, false);
  set_port_state(*leg, 183, str("Session Progress"));
  EXPECT_EQ(leg->state_code, 415);
  EXPECT_EQ(responses(), std::vector<std::string>{"415 Unsupported Media Type"});
  EXPECT_TRUE(leg->hangup_sent);
  EXPECT_TRUE(has_line(log, log_cat_media, 5, "Port 5: Available codec list is empty"));
}

TEST_F(leg_state, ending_codes_send_the_message_of_the_leg_state) {
  struct row {
    const char* name;
    int32_t code;
    bool incoming, connected, invite_outstanding;
    std::vector<std::string> requests;
    std::vector<std::string> responses;
  } rows[] = {
      {"unanswered incoming", 486, true, false, false, {}, {"486 Busy Here"}},
      {"connected incoming", 486, true, true, false, {"BYE"}, {}},
      {"connected outgoing", 486, false, true, true, {"BYE"}, {}},
      {"outgoing ringing", 486, false, false, true, {"CANCEL"}, {}},
      {"fork lost", 1487, false, false, true, {"CANCEL"}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    leg->incoming = r.incoming;
    if (r.incoming) leg->received_invite = parse(invite_text(false));
    // An outgoing leg's CANCEL follows the route of its INVITE.
    else leg->dialog_records[str()].targets = {name_addr(str("<sip:40@192.0.2.7:5062>"))};
    leg->state_code = 180;
    leg->connect_time = r.connected ? 1 : 0;
    leg->invite_outstanding = r.invite_outstanding;
    leg->sending = true;
    set_port_state(*leg, r.code, str("Busy Here"));
    EXPECT_EQ(request_methods(), r.requests);
    EXPECT_EQ(responses(), r.responses);
    EXPECT_TRUE(leg->hangup_sent);
    EXPECT_EQ(s(leg->end_reason), "bye");
    EXPECT_EQ(s(leg->disconnect_reason_code), "OR");
    EXPECT_FALSE(leg->sending);
    EXPECT_TRUE(leg->rtp_timeout_timer.is_armed());
    if (r.code > 1000)
      EXPECT_EQ(s(request_of("CANCEL").get_header(str("Reason"), str())),
                "SIP;cause=200;text=\"Call completed elsewhere\"");
    // An ended leg keeps its state.
    set_port_state(*leg, 200, str("Ok"));
    EXPECT_EQ(leg->state_code, r.code > 1000 ? r.code - 1000 : r.code);
  }
}

TEST_F(leg_state, second_hang_up_arms_the_forced_clean_up) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg->connect_time = 1;
  leg->send_hangup(str("bye"));
  EXPECT_EQ(request_methods(), std::vector<std::string>{"BYE"});
  EXPECT_NEAR(leg->rtp_timeout_timer.seconds_left(), 8, 1);
  leg->send_hangup(str("bye"));
  EXPECT_EQ(s(leg->end_reason), "forced_cleanup");
  EXPECT_NEAR(leg->rtp_timeout_timer.seconds_left(), 30, 1);
  leg->send_hangup(str("timeout"));
  EXPECT_EQ(request_methods().size(), 1u);  // one BYE for all three
  EXPECT_TRUE(has_line(log, log_cat_media, 5, "Port 5: 30 seconds callback set for force cleanup"));
  EXPECT_TRUE(has_line(log, log_cat_media, 5, "Port 5: Port was already in state forced_cleanup"));
}

TEST_F(leg_state, answered_leg_goes_on_hold_and_back) {
  incoming(true);
  set_port_state(*leg, 200, str("Ok"));
  leg->answer_applied = true;  // as after the first INVITE's answer
  leg->received_invite = parse(invite_text(true));
  leg->remote_sdp.set_audio_direction(str("sendonly"));
  posted_up.clear();
  leg->apply_answer();  // the re-INVITE's answer
  EXPECT_EQ(leg->state_code, 200) << s(leg->end_reason);
  EXPECT_TRUE(leg->held);
  EXPECT_EQ(leg->rtp_timeout, 10);  // hold time-out, at least 10 s
  leg->remote_sdp.set_audio_direction(str("sendrecv"));
  leg->apply_answer();
  EXPECT_FALSE(leg->held);
  EXPECT_FALSE(posted_up.empty());  // each mode went up
}

}  // namespace
