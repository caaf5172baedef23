// Responses of a call leg to its other received requests, CANCEL and
// PRACK, and the matching of responses to its pending requests, on a
// double of the leg; what reaches the send path is caught at its seam. The
// responses to the received INVITE are the record's own
// (invite_capabilities_test.cpp), the whole dialog on the record in
// leg_dialog_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bus/call_event_tags.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/responses.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"
#include "tests/support/server_settings.h"

namespace responses_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

std::vector<sip_message> sent;

sip_message received(const std::string& method, uint32_t cseq, const std::string& headers = "") {
  std::string text = method +
                     " sip:41@192.0.2.1 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.2:5062;branch=z9hG4bK9\r\n"
                     "From: <sip:42@example.com>;tag=far1\r\nTo: <sip:to-user@example.com>;tag=local7\r\n"
                     "Call-ID: leg7@example.com\r\nCSeq: " +
                     std::to_string(cseq) + " " + method + "\r\n" + headers + "Content-Length: 0\r\n\r\n";
  return sip_message(str(text.c_str()));
}

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 2;
  str call_id = str("leg7@example.com");
  name_addr local_party = name_addr(str("<sip:to-user@example.com>;tag=local7"));
  name_addr remote_party = name_addr(str("<sip:42@example.com>;tag=far1"));
  std::vector<std::pair<str, str>> auth_credentials;
  str response_pai;
  sip_message received_invite = received("INVITE", 3);
  sip_message received_request;
  sip_message last_invite, last_request;
  uint64_t connect_time = 0;
  int32_t state_code = 180;
  std::vector<std::string> actions;

  void set_request_contact(sip_message& m, const str& user) {
    m.contact = {name_addr(str("<sip:") + user + str("@{x-pre-adr}>"))};
  }
  void send_invite_response(int32_t code, const str& reason) {
    actions.push_back("INVITE " + std::to_string(code) + " " + s(reason));
  }
  void send_bye(const str& tag) { actions.push_back("BYE " + s(tag)); }
  str vq_session_report() const { return str("VQSessionReport: CallTerm\r\n"); }
};

class responses_test : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    posted_up.clear();
    saved_up_ = out_post_observer;
    out_post_observer = [](const str& m) { posted_up.push_back(m); };
    send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
    srv_run_mutex.lock("responses_test", 1);
  }
  void TearDown() override {
    srv_run_mutex.unlock("responses_test", 2);
    send_packet_observer = nullptr;
    out_post_observer = saved_up_;
    posted_up.clear();
    set_server_setting(reg_app_ua, str());
  }
  static std::string header(const sip_message& m, const char* name) { return s(m.get_header(str(name), str())); }
  // The hang-ups posted up, as their type words.
  static std::vector<std::string> hangups() {
    std::vector<std::string> out;
    for (const str& m : posted_up) {
      auto [kind, payload] = soap_outer(m);
      if (kind != soap_kind::hangup) continue;
      for (const auto& [tag, value] : payload_fields(payload))
        if (tag == soap_tag::hangup_type) out.push_back(value);
    }
    return out;
  }
  leg_double leg;
  decltype(out_post_observer) saved_up_ = nullptr;
};

TEST_F(responses_test, contact_user_by_the_first_account_name) {
  struct row {
    std::vector<const char*> names;
    const char* user;
  } rows[] = {{{"41@example.com"}, "to-user"}, {{"41"}, "41"}, {{}, "to-user"}, {{""}, "to-user"}};
  for (const row& r : rows) {
    sent.clear();
    leg.auth_credentials.clear();
    for (const char* n : r.names) leg.auth_credentials.push_back({str(n), str("pw")});
    leg.received_request = received("INFO", 8);
    answer_ok_on(leg, leg.received_request);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].contact.size(), 1u);
    EXPECT_EQ(s(sent[0].contact[0].get_uri().user_or_number()), r.user);
  }
}

TEST_F(responses_test, answer_request_only_for_the_stored_request_and_once_final) {
  leg.response_pai = str("<sip:100@example.com>");
  srv_run_mutex.unlock("responses_test", 3);
  set_server_setting(reg_app_ua, str("Acme"));
  srv_run_mutex.lock("responses_test", 4);
  leg.received_request = received("INFO", 8);
  answer_request_on(leg, 200, str("Ok"), 9, str("INFO"), str(), str());
  answer_request_on(leg, 200, str("Ok"), 8, str("UPDATE"), str(), str());
  EXPECT_TRUE(sent.empty());
  answer_request_on(leg, 100, str("Trying"), 8, str("INFO"), str(), str());
  answer_request_on(leg, 200, str("Ok"), 8, str("INFO"), str("Record"), str("on"));
  answer_request_on(leg, 200, str("Ok"), 8, str("INFO"), str(), str());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].status, 100);
  EXPECT_EQ(header(sent[1], "Record"), "on");
  EXPECT_EQ(header(sent[1], "User-Agent").rfind("Acme/", 0), 0u);
  EXPECT_EQ(header(sent[1], "P-Asserted-Identity"), "<sip:100@example.com>");
  EXPECT_EQ(sent[1].port, 7);
  EXPECT_EQ(sent[1].domain, 2);
  EXPECT_TRUE(leg.received_request.method.empty());
}

TEST_F(responses_test, cancel_before_the_answer_gets_487_after_it_a_bye) {
  struct row {
    uint64_t connect_time;
    std::vector<std::string> actions;
    int32_t state_code;
  } rows[] = {{0, {"INVITE 487 Request Terminated"}, 487}, {5, {"BYE local7"}, 200}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.connect_time);
    sent.clear();
    posted_up.clear();
    leg_double fresh;
    fresh.connect_time = r.connect_time;
    fresh.state_code = r.connect_time ? 200 : 180;
    fresh.received_request = received("CANCEL", 3);
    sip_message cancel = fresh.received_request;
    receive_cancel_on(fresh, cancel);
    ASSERT_EQ(sent.size(), 1u);  // the 200 to the CANCEL
    EXPECT_EQ(sent[0].status, 200);
    EXPECT_EQ(s(sent[0].cseq_method), "CANCEL");
    EXPECT_EQ(fresh.actions, r.actions);
    EXPECT_EQ(fresh.state_code, r.state_code);
    EXPECT_EQ(hangups(), std::vector<std::string>{"cancel"});
  }
  // A CANCEL that is not the stored request is not answered; the INVITE still ends.
  sent.clear();
  posted_up.clear();
  leg_double other;
  receive_cancel_on(other, received("CANCEL", 3));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(other.actions, std::vector<std::string>{"INVITE 487 Request Terminated"});
  EXPECT_EQ(hangups(), std::vector<std::string>{"cancel"});
}

TEST_F(responses_test, prack_is_answered_and_a_bad_rack_harms_nothing) {
  for (const char* rack : {"RAck: 77 3 INVITE\r\n", "", "RAck: garbage\r\n", "RAck: 1 x\r\n", "RAck: 1 99999999999 INVITE\r\n"}) {
    SCOPED_TRACE(rack);
    sent.clear();
    leg.received_request = received("PRACK", 4, rack);
    sip_message prack = leg.received_request;
    answer_prack_on(leg, prack);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 200);
  }
}

TEST_F(responses_test, matching_of_responses_to_pending_requests) {
  leg.last_request = received("INFO", 12);
  sip_message same = received("INFO", 12);
  same.is_request = false;
  EXPECT_TRUE(matches_pending_on(leg, same));
  sip_message other_number = received("INFO", 13);
  EXPECT_FALSE(matches_pending_on(leg, other_number));
  sip_message other_tag = received("INFO", 12);
  other_tag.from.set_tag(str("x"));
  EXPECT_FALSE(matches_pending_on(leg, other_tag));
  sip_message other_method = received("BYE", 12);
  EXPECT_FALSE(matches_pending_on(leg, other_method));
  leg.last_request = sip_message();
  EXPECT_FALSE(matches_pending_on(leg, same));
  leg.last_invite = received("INVITE", 3);
  EXPECT_TRUE(matches_pending_on(leg, received("INVITE", 3)));
}

}  // namespace responses_test
