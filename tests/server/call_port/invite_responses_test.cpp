// Responses to a leg's own INVITE, on a double of the leg that records the
// requests it sends and the reports it posts.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/call_port/dialog_records.h"
#include "server/call_port/invite_responses.h"
#include "server/sip/sdp.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace invite_responses_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

struct timer_double {
  std::vector<std::string>* actions = nullptr;
  void clear() { actions->push_back("ring timer off"); }
};

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  str call_id = str("leg7@example.com");
  name_addr local_party = name_addr(str("<sip:41@example.com>;tag=local7"));
  name_addr remote_party = name_addr(str("<sip:42@example.com>"));
  str connection_key = str("udp:1");
  bool early_dialog = false;
  bool hangup_sent = false;
  uint64_t connect_time = 0;
  bool force_savp = false;
  str srtp_rx_key;
  bool invite_outstanding = true;
  bool follow_redirects = false;
  bool answer_applied = true;
  dialog_record_map dialog_records;
  str outbound_proxy = str("sip:proxy.example.com");
  std::set<str> sent_pracks;
  std::set<int32_t> rtp_destinations{9};
  sdp remote_sdp = sdp(str(""));
  std::vector<sip_message> requests;
  std::vector<std::string> actions;
  std::vector<std::string> reports;  // code, reason, Contact, early media
  timer_double ring_timer{&actions};
  std::vector<std::string>* sink = nullptr;  // a linked leg writes into its leg's actions
  std::shared_ptr<leg_double> other;         // the leg 9 this one sends its RTP to

  leg_double() = default;
  leg_double(const leg_double&) = delete;

  std::vector<std::string>& out() { return sink ? *sink : actions; }
  leg_double* linked_leg(int32_t port) {
    if (port != 9) return nullptr;
    if (!other) {
      other = std::make_shared<leg_double>();
      other->port_index = 9;
    }
    other->sink = &actions;
    return other.get();
  }
  void update_dialog_record(sip_message& m) {
    str tag;
    update_dialog_records(dialog_records, m, tag);
  }
  void log_route_set(const str&) {}
  void send_request(sip_message& m) {
    requests.push_back(m);
    actions.push_back(s(m.method) + " " + s(m.to.tag()));
  }
  void send_prack(const str& tag, const str& rack) { send_prack_on(*this, tag, rack); }
  void send_ack(const str& tag) { send_ack_on(*this, tag); }
  void send_failure_ack(sip_message& r) { send_failure_ack_on(*this, r); }
  void send_bye(const str& tag) { actions.push_back("BYE " + s(tag)); }
  void send_invite() { actions.push_back("INVITE"); }
  void determine_pt_mode() { out().push_back("pt mode " + std::to_string(port_index)); }
  void report_response(sip_message&, int32_t code, const str& reason, const str&, const str& contact, bool,
                       const str& early_media) {
    reports.push_back(std::to_string(code) + " " + s(reason) + " " + s(contact) + " " + s(early_media));
  }
};

sip_message response(int code, const std::string& headers) {
  std::string text = "SIP/2.0 " + std::to_string(code) +
                     " X\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1\r\n"
                     "From: <sip:41@example.com>;tag=local7\r\nTo: <sip:42@example.com>;tag=far1\r\n"
                     "Call-ID: leg7@example.com\r\nCSeq: 5 INVITE\r\n" +
                     headers + "Content-Length: 0\r\n\r\n";
  return sip_message(str(text.c_str()));
}

TEST(invite_responses, a_reliable_183_is_acknowledged_once) {
  leg_double leg;
  for (int i = 0; i < 2; i++) {
    sip_message r = response(183, "Require: timer, 100rel\r\nRSeq: 1\r\nP-Early-Media: sendrecv\r\n"
                                  "Contact: <sip:42@192.0.2.2>\r\n");
    process_invite_response_on(leg, r);
  }
  ASSERT_EQ(leg.requests.size(), 1u);
  sip_message& prack = leg.requests[0];
  EXPECT_EQ(s(prack.method), "PRACK");
  EXPECT_EQ(s(prack.get_header(str("RAck"), str())), "1 5 INVITE");
  EXPECT_EQ(s(prack.to.tag()), "far1");
  EXPECT_EQ(s(leg.remote_party.tag()), "far1");
  EXPECT_TRUE(leg.early_dialog);
  // Both are reported; a retransmission is the control side's to ignore.
  EXPECT_EQ(leg.reports, (std::vector<std::string>{"183 X <sip:42@192.0.2.2> sendrecv",
                                                   "183 X <sip:42@192.0.2.2> sendrecv"}));
  // A new RSeq is a new reliable response.
  sip_message next = response(180, "Require: 100rel\r\nRSeq: 2\r\n");
  process_invite_response_on(leg, next);
  ASSERT_EQ(leg.requests.size(), 2u);
  EXPECT_EQ(s(leg.requests[1].get_header(str("RAck"), str())), "2 5 INVITE");
}

TEST(invite_responses, a_2xx_connects_and_is_acknowledged) {
  leg_double leg;
  sip_message ok = response(200, "Contact: <sip:42@192.0.2.2>\r\n");
  process_invite_response_on(leg, ok);
  EXPECT_NE(leg.connect_time, 0u);
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"ring timer off", "ACK far1", "pt mode 7", "pt mode 9"}));
  EXPECT_EQ(s(leg.requests[0].connection), "udp:1");
  EXPECT_FALSE(leg.invite_outstanding);
  EXPECT_EQ(leg.reports.size(), 1u);
}

TEST(invite_responses, a_2xx_after_the_hangup_gets_ack_and_bye_and_is_reported) {
  leg_double leg;
  leg.hangup_sent = true;
  sip_message ok = response(200, "Contact: <sip:42@192.0.2.2>\r\n");
  process_invite_response_on(leg, ok);
  EXPECT_EQ(leg.actions, (std::vector<std::string>{"ring timer off", "ACK far1", "BYE far1"}));
  EXPECT_EQ(leg.connect_time, 0u);
  EXPECT_EQ(leg.reports.size(), 1u);
}

TEST(invite_responses, a_2xx_without_required_srtp_keys_is_refused_first) {
  leg_double leg;
  leg.force_savp = true;
  sip_message ok = response(200, "Contact: <sip:42@192.0.2.2>\r\n");
  process_invite_response_on(leg, ok);
  EXPECT_EQ(leg.actions,
            (std::vector<std::string>{"ring timer off", "ACK far1", "BYE far1", "pt mode 7", "pt mode 9"}));
  EXPECT_EQ(leg.reports, (std::vector<std::string>{"415 Unsupported Media Type  ", "200 X <sip:42@192.0.2.2> "}));
}

TEST(invite_responses, failures_are_acknowledged_and_redirects_followed_when_allowed) {
  struct row {
    const char* name;
    int code;
    bool follow;
    const char* contacts;
    bool local;
    std::vector<std::string> actions;
    size_t reports;
  } rows[] = {
      {"busy", 486, false, "", false, {"ACK far1"}, 1},
      {"redirect followed", 302, true, "Contact: <sip:new@192.0.2.9;transport=tcp>;q=0.5\r\n", false,
       {"ACK far1", "INVITE"}, 0},
      {"two contacts", 302, true, "Contact: <sip:a@192.0.2.9>, <sip:b@192.0.2.9>\r\n", false, {"ACK far1"}, 1},
      {"not allowed", 302, false, "Contact: <sip:new@192.0.2.9>\r\n", false, {"ACK far1"}, 1},
      {"4xx with contact", 404, true, "Contact: <sip:new@192.0.2.9>\r\n", false, {"ACK far1"}, 1},
      {"local time-out", 408, true, "", true, {}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    leg_double leg;
    leg.follow_redirects = r.follow;
    sip_message m = response(r.code, r.contacts);
    m.no_rx_log = r.local;
    process_invite_response_on(leg, m);
    EXPECT_EQ(leg.actions, r.actions);
    EXPECT_EQ(leg.reports.size(), r.reports);
    bool followed = r.reports == 0;
    EXPECT_EQ(leg.invite_outstanding, followed);
    if (!followed) continue;
    EXPECT_FALSE(leg.answer_applied);
    EXPECT_TRUE(leg.remote_party.tag().empty());
    EXPECT_TRUE(leg.outbound_proxy.empty());
    ASSERT_EQ(leg.dialog_records[str()].targets.size(), 1u);
    EXPECT_EQ(s(leg.dialog_records[str()].targets[0].compose()), "<sip:new@192.0.2.9;transport=tcp>");  // the URI alone
  }
}

// The ACK of a failure belongs to the INVITE's transaction: the INVITE's
// CSeq number and branch, and the To of the answer it acknowledges, even
// when an earlier provisional answer of another fork gave the leg a tag.
TEST(invite_responses, the_failure_ack_takes_the_answers_tag_without_changing_the_leg) {
  leg_double leg;
  sip_message busy = response(486, "");
  send_failure_ack_on(leg, busy);
  ASSERT_EQ(leg.requests.size(), 1u);
  EXPECT_EQ(s(leg.requests[0].to.tag()), "far1");
  EXPECT_EQ(leg.requests[0].cseq, 5u);
  EXPECT_TRUE(leg.requests[0].invite_branch);
  EXPECT_TRUE(leg.remote_party.tag().empty());
  leg.remote_party.set_tag(str("far0"));
  send_failure_ack_on(leg, busy);
  EXPECT_EQ(s(leg.requests[1].to.tag()), "far1");
  EXPECT_EQ(s(leg.remote_party.tag()), "far0");
}

}  // namespace invite_responses_test
