#include "server/call_port/incoming_requests.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bus/call_event_tags.h"
#include "foundation/log.h"
#include "crypto/hmac.h"
#include "foundation/quoted.h"
#include "server/auth/digest.h"
#include "server/transport/known_callids.h"
#include "tests/server/call_port/signalling_leg.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

using namespace leg_test;

std::string request_text(const std::string& method, int cseq, const std::string& extra = "",
                         const std::string& body = "") {
  std::string t = method + " sip:41@pbx.example.com SIP/2.0\r\n"
                  "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK" + std::to_string(cseq) + method + "\r\n"
                  "From: \"Alice\" <sip:40@example.com;user=phone>;tag=far1\r\n"
                  "To: <sip:41@pbx.example.com>\r\n"
                  "Call-ID: leg-5@example.com\r\n"
                  "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
                  "Contact: <sip:40@192.0.2.7:5062>\r\n" + extra;
  if (!body.empty()) t += "Content-Type: application/sdp\r\n";
  t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return t;
}

sip_message incoming(const std::string& method, int cseq, const std::string& extra = "",
                     const std::string& body = "") {
  sip_message m = parse(request_text(method, cseq, extra, body));
  m.source = ip_endpoint(parse_ip_adr(str("192.0.2.7")), 5062);
  transport_type::parse(m.transport, str("udp"));
  return m;
}

const std::string offer =
    "v=0\r\no=- 1 1 IN IP4 192.0.2.7\r\ns=-\r\nc=IN IP4 192.0.2.7\r\nt=0 0\r\n"
    "m=audio 4000 RTP/AVP 0 8\r\na=sendrecv\r\n";

std::vector<int> statuses() {
  std::vector<int> out;
  for (const sip_message& m : sent) out.push_back(m.status);
  return out;
}

class incoming_requests : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    leg->incoming = true;
    leg->connection_key = str("udp:1");
  }
  void TearDown() override {
    leg_fixture::TearDown();
  }
  // What the control side's call-leg message does: admit, then replay.
  void admit() {
    leg->call_admitted = true;
    std::vector<sip_message> held;
    held.swap(leg->auth_held_requests);
    for (sip_message& m : held) process_port_request(*leg, m, true);
  }
  void process(sip_message m) { process_port_request(*leg, m, false); }
};

// A new call asks for its policy once and holds its requests; one 100 goes
// out. The policy lets the held INVITE through, which is reported as a new
// call with its caller's identity and automatic-answer wish.
TEST_F(incoming_requests, new_call_waits_for_policy_then_is_reported) {
  process(incoming("INVITE", 1,
                   "P-Asserted-Identity: <sip:40@example.com>\r\nPrivacy: user;id\r\n"
                   "Call-Info: <sip:x>;answer-after=0\r\nUser-Agent: Phone/1.0\r\n",
                   offer));
  process(incoming("INFO", 2));
  auto policy = up_messages(soap_kind::call_leg_policy_request);
  ASSERT_EQ(policy.size(), 1u);
  EXPECT_EQ(field(policy[0], 19), "5");
  EXPECT_EQ(field(policy[0], 57), "\"Alice\" <sip:40@example.com;user=phone>");
  EXPECT_EQ(field(policy[0], 144), "<sip:41@pbx.example.com>");
  EXPECT_EQ(field(policy[0], 150), "sip:41@pbx.example.com");
  EXPECT_EQ(field(policy[0], 145), "udp:192.0.2.7:5062");
  EXPECT_EQ(field(policy[0], 15), offer);
  EXPECT_EQ(leg->auth_held_requests.size(), 2u);
  EXPECT_EQ(statuses(), std::vector<int>{100});
  EXPECT_TRUE(up_messages(soap_kind::incoming_call).empty());

  admit();
  auto reported = up_messages(soap_kind::incoming_call);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(field(reported[0], 131), "leg-5@example.com");
  EXPECT_EQ(field(reported[0], 34), "<sip:40@192.0.2.7:5062>");
  EXPECT_EQ(field(reported[0], 103), "true");  // Privacy "user;id"
  EXPECT_EQ(field(reported[0], 5), "true");    // Call-Info answer-after=0
  EXPECT_EQ(field(reported[0], 93), "<sip:40@example.com>");
  EXPECT_EQ(field(reported[0], 154), "Phone/1.0");
  EXPECT_TRUE(leg->auth_held_requests.empty());
  EXPECT_EQ(leg->held_requests.size(), 2u);  // both wait for the leg's state
  EXPECT_EQ(statuses(), std::vector<int>{100});
  EXPECT_FALSE(leg->remote_sdp.media.empty());  // the offer was taken
}

TEST_F(incoming_requests, at_most_ten_requests_wait_for_the_policy) {
  log_capture capture;
  log_levels levels({log_cat_sip}, 9);
  for (int cseq = 1; cseq <= 11; ++cseq) process(incoming(cseq == 1 ? "INVITE" : "INFO", cseq));
  ASSERT_EQ(leg->auth_held_requests.size(), 10u);
  EXPECT_EQ(leg->auth_held_requests.front().cseq, 2u);  // the oldest went
  EXPECT_TRUE(has_line(capture, log_cat_sip, 4, "Security has 11 pending packets"));
  EXPECT_EQ(up_messages(soap_kind::call_leg_policy_request).size(), 1u);
  EXPECT_EQ(statuses(), std::vector<int>{100});
}

// The leg's credentials: an INVITE without a digest is challenged by the
// leg's own check; the answer with the right digest passes.
TEST_F(incoming_requests, challenge_renames_the_local_tag_and_arms_the_clean_up) {
  leg->call_admitted = true;
  leg->auth_realm = str("pbx.example.com");
  leg->auth_credentials = {{str("40"), str("secret")}};
  add_known_callid(leg->call_id, str("own1"));
  process(incoming("INVITE", 1));
  ASSERT_EQ(statuses(), std::vector<int>{401});
  const str challenge = sent[0].get_header(str("WWW-Authenticate"), str());
  EXPECT_EQ(s(challenge).rfind("Digest realm=\"pbx.example.com\",nonce=", 0), 0u);
  EXPECT_EQ(leg->auth_nonces.size(), 1u);
  EXPECT_TRUE(leg->cleanup_timer.is_armed());
  std::string tag = s(leg->local_party.tag());
  EXPECT_EQ(tag.size(), 10u);
  EXPECT_NE(tag, "own1");
  EXPECT_TRUE(up_messages(soap_kind::incoming_call).empty());

  // The answer to the challenge passes: the clean-up is off, the call reported.
  const str nonce = get_list_parameter(challenge.field_rest_by_set(1, str(" ")), str("nonce"), ',');
  const str proof = digest_response(nonce, str("40"), str("pbx.example.com"), str("secret"), str("INVITE"),
                                    str("sip:41@pbx.example.com"), str(), str(), str());
  sent.clear();
  process(incoming("INVITE", 2,
                   "Authorization: Digest username=\"40\",realm=\"pbx.example.com\",nonce=\"" + s(nonce) +
                       "\",uri=\"sip:41@pbx.example.com\",response=\"" + s(proof) + "\",algorithm=MD5\r\n"));
  EXPECT_EQ(statuses(), std::vector<int>{100});
  EXPECT_FALSE(leg->cleanup_timer.is_armed());
  EXPECT_EQ(up_messages(soap_kind::incoming_call).size(), 1u);
  remove_known_callid(leg->call_id, leg->local_party.tag());
}

// BYE and CANCEL are challenged only where the control side asked for it;
// the allowed networks refuse outsiders even then, and do not spare
// insiders the digest.
TEST_F(incoming_requests, bye_is_challenged_when_asked) {
  struct row {
    const char* name;
    bool challenge_bye;
    const char* networks;
    int status;  // the answer to the BYE
    bool ended;  // the leg's end went up
  } rows[] = {
      {"not asked", false, "", 200, true},
      {"asked", true, "", 401, false},
      {"asked, source inside the networks", true, "192.0.2.0/24", 401, false},
      {"asked, source outside the networks", true, "198.51.100.0/24", 403, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    leg->cleanup_timer.clear();  // armed by the challenge before
    leg->clear();
    leg->setup(str("leg-5@example.com"));
    leg->port_index = slot;
    leg->incoming = true;
    leg->call_admitted = true;
    leg->state_given = true;
    leg->auth_realm = str("pbx.example.com");
    leg->auth_credentials = {{str("40"), str("secret")}};
    leg->challenge_bye = r.challenge_bye;
    leg->auth_networks = str(r.networks);
    reset_records();
    process(incoming("BYE", 7));
    EXPECT_EQ(statuses(), std::vector<int>{r.status});
    EXPECT_EQ(up_messages(soap_kind::hangup).size(), r.ended ? 1u : 0u);
  }
}

TEST_F(incoming_requests, retransmissions_and_strays_are_dropped) {
  leg->call_admitted = true;
  leg->state_given = true;
  // The control side has answered: the INVITE gets the leg's 200.
  leg->state_code = 200;
  leg->answer_reason = str("Ok");
  leg->codec_preferences = {codec_id_of_name(str("PCMU/8000"))};
  process(incoming("INVITE", 5));
  process(incoming("INVITE", 5));        // retransmission
  process(incoming("CANCEL", 4));        // matches no INVITE
  process(incoming("BYE", 7));
  process(incoming("BYE", 7));           // same CSeq as the stored request
  process(incoming("INFO", 6));          // older CSeq
  process(incoming("ACK", 9));           // other CSeq: the INVITE stays
  EXPECT_FALSE(leg->received_invite.is_empty());
  process(incoming("ACK", 5));
  EXPECT_TRUE(leg->received_invite.is_empty());
  int answers = 0;
  for (const sip_message& m : sent) answers += m.status == 200 && m.cseq_method == method_invite && m.cseq == 5;
  EXPECT_EQ(answers, 1);
  EXPECT_NE(leg->connect_time, 0u);
  // The BYE alone was answered and ended the leg, once.
  int bye_answers = 0;
  for (const sip_message& m : sent) bye_answers += m.status == 200 && m.cseq_method == method_bye;
  EXPECT_EQ(bye_answers, 1);
  auto ended = up_messages(soap_kind::hangup);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(field(ended[0], soap_tag::hangup_type), "bye");
  EXPECT_EQ(field(ended[0], soap_tag::quality_report).rfind("VQSessionReport: CallTerm\r\n", 0), 0u);
  EXPECT_EQ(s(leg->disconnect_reason_code), "AN");
  EXPECT_TRUE(calls_of("call_port::receive_info").empty());
  // The stray CANCEL was not taken: nothing answered it, the INVITE got no 487.
  for (const sip_message& m : sent) EXPECT_NE(s(m.cseq_method), "CANCEL");
  for (const sip_message& m : sent) EXPECT_NE(m.status, 487);
}

TEST_F(incoming_requests, methods_go_to_their_handlers_once_the_leg_has_a_state) {
  leg->call_admitted = true;
  leg->state_given = true;
  leg->answer_applied = false;
  process(incoming("INVITE", 1));
  EXPECT_TRUE(leg->answer_applied);  // no answer code yet: nothing sent
  process(incoming("CANCEL", 1));
  process(incoming("PRACK", 2, "RAck: 1 1 INVITE\r\n"));
  process(incoming("UPDATE", 3));
  process(incoming("OPTIONS", 4));
  process(incoming("NOTIFY", 5));
  process(incoming("MESSAGE", 6));
  // CANCEL: 200 to it, 487 to the INVITE, the end reported up; PRACK,
  // OPTIONS and NOTIFY get 200, the UPDATE without offer a plain 200;
  // MESSAGE is refused.
  struct answer {
    int status;
    uint32_t cseq;
    const char* method;
  };
  const answer expected[] = {{200, 1, "CANCEL"}, {487, 1, "INVITE"}, {200, 2, "PRACK"},
                             {200, 3, "UPDATE"}, {200, 4, "OPTIONS"}, {200, 5, "NOTIFY"}, {501, 6, "MESSAGE"}};
  ASSERT_EQ(sent.size(), std::size(expected));
  for (size_t i = 0; i < sent.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(sent[i].is_request);
    EXPECT_EQ(sent[i].status, expected[i].status);
    EXPECT_EQ(sent[i].cseq, expected[i].cseq);
    EXPECT_EQ(s(sent[i].cseq_method), expected[i].method);
  }
  EXPECT_TRUE(sent[3].bodies.empty());
  EXPECT_EQ(s(sent[6].reason), "Not Implemented");
  EXPECT_EQ(leg->state_code, 487);
  auto ends = up_messages(soap_kind::hangup);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(field(ends[0], soap_tag::hangup_type), "cancel");
}

TEST_F(incoming_requests, own_request_coming_back_is_a_loop) {
  leg->call_admitted = true;
  leg->last_request = incoming("INFO", 3);
  process(incoming("INFO", 3));
  EXPECT_EQ(statuses(), std::vector<int>{482});
}

TEST_F(incoming_requests, outgoing_leg_holds_requests_until_it_has_a_state) {
  leg->incoming = false;
  process(incoming("INFO", 1));
  process(incoming("OPTIONS", 2));
  EXPECT_TRUE(up_messages(soap_kind::call_leg_policy_request).empty());
  EXPECT_TRUE(up_messages(soap_kind::incoming_call).empty());
  EXPECT_EQ(leg->held_requests.size(), 2u);
  EXPECT_EQ(statuses(), std::vector<int>{100});
}

// Damaged and hostile requests in every phase of a leg: never a crash, the
// holds stay bounded, and only the expected answers go out.
TEST_F(incoming_requests, garbage_requests) {
  const char* texts[] = {
      "",
      "INVITE",
      "INVITE sip:x SIP/2.0\r\n\r\n",
      "INVITE sip:x SIP/2.0\r\nCSeq: 4294967295 INVITE\r\nCall-ID: leg-5@example.com\r\n\r\n",
      "ACK sip:x SIP/2.0\r\nCSeq: 0 ACK\r\n\r\n",
      "CANCEL sip:x SIP/2.0\r\nCSeq: -1 CANCEL\r\n\r\n",
      "BYE sip:x SIP/2.0\r\nCSeq: abc BYE\r\nFrom: <<<>>>\r\nTo: ;tag=\r\n\r\n",
      "INFO sip:x SIP/2.0\r\nCSeq: 9 INFO\r\nContent-Type: application/dtmf-relay\r\nContent-Length: 9\r\n\r\nSignal===",
      "REFER sip:x SIP/2.0\r\nCSeq: 10 REFER\r\nRefer-To:\r\nReferred-By: <\r\n\r\n",
      "INVITE sip:x SIP/2.0\r\nCSeq: 11 INVITE\r\nAlert-Info: ;;;,,,<;info=;delay=\r\nCall-Info: <>;answer-after=-0\r\n"
      "Answer-Mode: ;\r\nPrivacy: ;;; ;\r\nSupported: ,\r\nAllow: ;\r\nP-Called-Party-ID: <\r\n\r\n",
      "INVITE sip:x SIP/2.0\r\nCSeq: 12 INVITE\r\nContent-Type: application/sdp\r\nContent-Length: 20\r\n\r\nm=\r\nc=\r\na=\r\nv=\r\n",
      "PRACK sip:x SIP/2.0\r\nCSeq: 13 PRACK\r\nRAck: x y z\r\n\r\n",
      "FOO sip:x SIP/2.0\r\nCSeq: 14 FOO\r\n\r\n",
      "SIP/2.0 200 OK\r\nCSeq: 1 INVITE\r\n\r\n",
  };
  for (int phase = 0; phase < 3; ++phase) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::to_string(phase) + " " + text);
      leg->call_admitted = phase > 0;
      leg->state_given = phase > 1;
      for (int round = 0; round < 12; ++round) {
        sip_message m = parse(text);
        m.cseq += static_cast<uint32_t>(round);
        process_port_request(*leg, m, round % 3 == 2);
      }
      EXPECT_LE(leg->auth_held_requests.size(), 10u);
      EXPECT_EQ(leg->port_index, slot);
    }
  }
  // 100, 415 and 482 directly; the handlers' answers: 200 (CANCEL, PRACK, BYE),
  // 487 (the INVITE that a CANCEL with its CSeq ended) and 501.
  const std::set<int> allowed{100, 415, 482, 200, 487, 501};
  for (const sip_message& m : sent) EXPECT_TRUE(allowed.count(m.status)) << m.status;
}

}  // namespace
