#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/call_event_tags.h"
#include "tests/server/call_port/signalling_leg.h"

namespace {

using namespace leg_test;

sip_message received(const std::string& method, int cseq, const std::string& extra, const std::string& type = "",
                     const std::string& body = "") {
  std::string t = method + " sip:41@pbx.example.com SIP/2.0\r\n"
                  "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bKt" + std::to_string(cseq) + "\r\n"
                  "From: <sip:40@example.com>;tag=far1\r\nTo: <sip:41@pbx.example.com>;tag=own1\r\n"
                  "Call-ID: leg-5@example.com\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n" + extra;
  if (!type.empty()) t += "Content-Type: " + type + "\r\n";
  t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return parse(t);
}

using transfer_info = leg_fixture;

TEST_F(transfer_info, refer_is_reported_with_refer_to_referred_by_and_cseq) {
  leg->callee_user_agent = str("Phone/2");
  struct row {
    std::string headers;
    std::string refer_to, referred_by, subscription;
  } rows[] = {
      {"Refer-To: <sip:50@pbx.example.com>\r\nReferred-By: <sip:40@example.com>\r\nRefer-Sub: false\r\n",
       "<sip:50@pbx.example.com>", "<sip:40@example.com>", "false"},
      {"r: <sip:51@x>\r\nb: <sip:40@x>\r\n", "<sip:51@x>", "<sip:40@x>", ""},
      {"", "", "", ""},  // no Refer-To: still reported, the control side decides
  };
  int cseq = 10;
  for (const row& r : rows) {
    SCOPED_TRACE(r.headers);
    posted_up.clear();
    leg->receive_refer(received("REFER", cseq, r.headers));
    auto up = up_messages(soap_kind::refer);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(field(up[0], 19), "5");
    EXPECT_EQ(s(leg->refer_subscription), r.subscription);
    bool found_to = false, found_by = false, found_cseq = false, found_ua = false;
    for (const auto& [tag, value] : up[0]) {
      found_to |= value == r.refer_to;
      found_by |= value == r.referred_by;
      found_cseq |= value == std::to_string(cseq);
      found_ua |= value == "Phone/2";
    }
    EXPECT_TRUE(found_to && found_by && found_cseq && found_ua);
    ++cseq;
  }
}

TEST_F(transfer_info, refer_answer_goes_to_the_stored_refer) {
  leg->received_request = received("REFER", 7, "Refer-To: <sip:50@x>\r\n");
  leg->refer_response(202, 6, str("Accepted"));  // another REFER: nothing
  EXPECT_TRUE(sent.empty());
  leg->refer_response(202, 7, str("Accepted"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 202);
  EXPECT_EQ(s(sent[0].reason), "Accepted");
  EXPECT_EQ(sent[0].cseq, 7u);
  EXPECT_EQ(s(sent[0].cseq_method), "REFER");
  EXPECT_EQ(sent[0].port, 5);
  EXPECT_TRUE(leg->received_request.is_empty());  // answered finally
}

// RFC 3515 progress: a NOTIFY of the refer event with the status line as a
// message/sipfrag body, ending the subscription with the final status; none
// when the REFER said Refer-Sub: false (RFC 4488).
TEST_F(transfer_info, refer_progress_notify) {
  struct row {
    const char* subscription;
    const char* fragment;
    bool sent;
    const char* state;
  } rows[] = {
      {"", "SIP/2.0 100 Trying", true, "active"},
      {"true", "SIP/2.0 180 Ringing", true, "active"},
      {"", "SIP/2.0 200 OK", true, "terminated;reason=noresource"},
      {"", "SIP/2.0 486 Busy Here\r\n", true, "terminated;reason=noresource"},
      {"FALSE", "SIP/2.0 200 OK", false, ""},
      {"false", "SIP/2.0 100 Trying", false, ""},
      {"", "", false, ""},
      {"", "  \r\n", false, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.subscription) + "|" + r.fragment);
    requests.clear();
    leg->refer_subscription = str(r.subscription);
    leg->refer_notify(str(r.fragment));
    ASSERT_EQ(requests.size(), r.sent ? 1u : 0u);
    if (!r.sent) continue;
    const sip_message& notify = requests[0];
    EXPECT_EQ(s(notify.method), "NOTIFY");
    EXPECT_EQ(s(notify.cseq_method), "NOTIFY");
    EXPECT_EQ(header_lines(notify),
              (std::vector<std::string>{"Event: refer", std::string("Subscription-State: ") + r.state}));
    ASSERT_EQ(notify.bodies.size(), 1u);
    EXPECT_EQ(s(notify.bodies[0].content_type), "message/sipfrag");
    std::string line = r.fragment;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_EQ(s(notify.bodies[0].texts[0]), line + "\r\n");
  }
}

// The bodies of received INFO requests that go on to the leg taking this
// leg's media, each as an INFO of that leg's own dialog.
std::vector<std::string> forwarded_bodies(const std::string& content_type) {
  std::vector<std::string> out;
  for (const sip_message& m : requests)
    if (s(m.call_id) == "other-6@example.com" && !m.bodies.empty() && s(m.bodies[0].content_type) == content_type)
      out.push_back(s(m.bodies[0].texts[0]));
  return out;
}

TEST_F(transfer_info, info_bodies_client_code_and_record) {
  call_port* other = call_port_at(6);
  other->clear();
  other->setup(str("other-6@example.com"));
  other->port_index = 6;
  other->local_party = name_addr(str("<sip:41@pbx.example.com>;tag=own6"));
  other->remote_party = name_addr(str("<sip:60@example.com>;tag=far6"));
  other->dialog_records[str("far6")] = dialog_record{true, {name_addr(str("<sip:60@192.0.2.8:5062>"))}};
  other->info_dtmf = true;
  leg->rtp_destinations.insert(6);
  leg->payload_map.clear();  // no events of its own: keys go on as INFO
  leg->report_dtmf = true;
  sip_message info = received("INFO", 20, "X-ClientCode: 4711\r\nRecord: on\r\n", "application/dtmf-relay",
                              "Signal=5\r\nDuration=160\r\nSignal= #\r\n");
  leg->received_request = info;  // as the request processing stores it
  leg->receive_info(info);
  std::vector<std::string> keys;
  for (const soap_field_list& up : up_messages(soap_kind::dtmf)) keys.push_back(field(up, soap_tag::dtmf));
  EXPECT_EQ(keys, (std::vector<std::string>{"5", "#"}));
  EXPECT_EQ(forwarded_bodies("application/dtmf-relay"),
            (std::vector<std::string>{"Signal= 5\r\nDuration= 160", "Signal= #\r\nDuration= 160"}));
  EXPECT_EQ(up_messages(soap_kind::client_code).size(), 1u);
  EXPECT_EQ(up_messages(20).size(), 1u);  // the recording switch
  std::vector<sip_message> responses;
  for (const sip_message& m : sent)
    if (!m.is_request) responses.push_back(m);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].status, 200);
  EXPECT_EQ(responses[0].cseq, 20u);
  EXPECT_EQ(s(responses[0].cseq_method), "INFO");
  EXPECT_EQ(s(responses[0].get_header(str("Record"), str())), "on");

  calls.clear();
  sent.clear();
  requests.clear();
  posted_up.clear();
  leg->report_dtmf = false;
  for (const sip_message& next : {received("INFO", 21, "", "application/vnd.etsi.aoc+xml", "<aoc/>"),
                                  received("INFO", 22, "", "text/plain", "hello"),
                                  received("INFO", 23, "", "application/dtmf-relay", "Signal=B\r\n")}) {
    leg->received_request = next;
    leg->receive_info(next);
  }
  EXPECT_EQ(forwarded_bodies("application/vnd.etsi.aoc+xml"), (std::vector<std::string>{"<aoc/>"}));
  EXPECT_EQ(forwarded_bodies("text/plain"), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(forwarded_bodies("application/dtmf-relay"), (std::vector<std::string>{"Signal= B\r\nDuration= 160"}));
  EXPECT_TRUE(posted_up.empty());
  responses.clear();
  for (const sip_message& m : sent)
    if (!m.is_request) responses.push_back(m);
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[2].status, 200);
  EXPECT_EQ(s(responses[2].reason), "Ok");
  EXPECT_EQ(responses[2].cseq, 23u);
  EXPECT_EQ(s(responses[2].get_header(str("Record"), str("x"))), "");
  leg->rtp_destinations.clear();
  other->clear();
}

}  // namespace
