// Responses of a call leg, CANCEL and PRACK, BYE and REFER, on a double of
// the leg; what reaches the send path is caught at its seam.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/run_mutexes.h"
#include "server/call_port/responses.h"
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
  int32_t port_number = 7;
  str call_id = str("leg7@example.com");
  name_addr local_party = name_addr(str("<sip:to-user@example.com>;tag=local7"));
  name_addr remote_party = name_addr(str("<sip:42@example.com>;tag=far1"));
  std::vector<str> account_names;
  str p_asserted_identity;
  str trunk_key;
  bool remote_supports_100rel = false;
  sip_message received_invite = received("INVITE", 3);
  sip_message received_request;
  sip_message pending_invite, pending_request;
  uint32_t rseq = 0;
  str rseq_call_id;
  uint32_t rseq_cseq = 0;
  uint64_t connect_time = 0;
  int32_t answer_code = 180;
  str reason_header;
  uint64_t hangup_time = 0;
  std::set<int32_t> finals_sent;  // the repeat guard's memory
  std::vector<std::string> actions;

  bool is_repeated_final_response(int32_t code) { return code >= 200 && !finals_sent.insert(code).second; }
  void add_supported_list(sip_message& m) { m.add_header(str("Supported"), str("100rel")); }
  void set_contact(sip_message& m, const str& user) {
    m.contact = {name_addr(str("<sip:") + user + str("@{x-pre-adr}>"))};
  }
  void set_response_transport(sip_message& m) { m.port = port_number; }
  void send_invite_response(int32_t code, const str& reason) { send_invite_response_on(*this, code, reason); }
  void send_bye(const str& tag) { actions.push_back("BYE " + s(tag)); }
  void send_request(sip_message& m) {
    actions.push_back(s(m.method) + " to tag " + s(m.to.tag()));
    sent.push_back(m);
  }
  void report_hangup(const str& word) { actions.push_back("hangup " + s(word)); }
};

class responses_test : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
    srv_run_mutex.lock("responses_test", 1);
  }
  void TearDown() override {
    trunk_table.clear();
    srv_run_mutex.unlock("responses_test", 2);
    send_packet_observer = nullptr;
    set_server_setting(reg_app_ua, str());
  }
  static std::string header(const sip_message& m, const char* name) {
    sip_message copy = m;
    return s(copy.get_header(str(name), str()));
  }
  leg_double leg;
};

TEST_F(responses_test, rseq_starts_at_random_and_counts_up_per_invite) {
  leg.remote_supports_100rel = true;
  send_invite_response_on(leg, 183, str("Session Progress"));
  send_invite_response_on(leg, 180, str("Ringing"));
  send_invite_response_on(leg, 200, str("Ok"));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(header(sent[0], "Require"), "100rel");
  const uint32_t first = str(header(sent[0], "RSeq").c_str()).to_unsigned();
  EXPECT_GE(first, 1u);
  EXPECT_LT(first, 0x80000000u);
  EXPECT_EQ(str(header(sent[1], "RSeq").c_str()).to_unsigned(), first + 1);
  EXPECT_EQ(header(sent[2], "Require"), "");
  EXPECT_EQ(header(sent[2], "RSeq"), "");
  // A new INVITE (re-INVITE) starts again at a random number.
  uint32_t seen[8];
  for (uint32_t& v : seen) {
    leg.received_invite.cseq++;
    sent.clear();
    send_invite_response_on(leg, 183, str("Session Progress"));
    v = str(header(sent[0], "RSeq").c_str()).to_unsigned();
  }
  EXPECT_FALSE(std::equal(seen + 1, seen + 8, seen));  // not one fixed value
}

TEST_F(responses_test, reliability_needs_the_peer_and_the_trunk) {
  struct row {
    bool peer;
    const char* trunk;  // "" none, "yes" allows PRACK, "no" forbids it, "gone" unknown
    int code;
    bool reliable;
  } rows[] = {{true, "", 183, true},     {false, "", 183, false},  {true, "no", 183, false},
              {true, "yes", 183, true},  {true, "gone", 180, true}, {true, "", 100, false},
              {true, "", 200, false},    {true, "", 101, true}};
  trunk_table_find_or_add(str("yes")).prack = true;
  trunk_table_find_or_add(str("no")).prack = false;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.code) + " trunk=" + r.trunk);
    sent.clear();
    leg.remote_supports_100rel = r.peer;
    leg.trunk_key = str(r.trunk);
    send_invite_response_on(leg, r.code, str("X"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "Require") == "100rel", r.reliable);
    EXPECT_EQ(header(sent[0], "RSeq").empty(), !r.reliable);
  }
}

TEST_F(responses_test, invite_response_headers_in_order) {
  leg.p_asserted_identity = str("<sip:100@example.com>");
  srv_run_mutex.unlock("responses_test", 3);
  set_server_setting(reg_app_ua, str("Acme"));
  srv_run_mutex.lock("responses_test", 4);
  send_invite_response_on(leg, 486, str("Busy Here"));
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::string> names;
  for (const sip_header& h : sent[0].headers) names.push_back(s(h.name));
  EXPECT_EQ(names, (std::vector<std::string>{"Supported", "Allow-Events", "Accept", "User-Agent", "P-Asserted-Identity"}));
  EXPECT_EQ(header(sent[0], "User-Agent").rfind("Acme/", 0), 0u);
  EXPECT_EQ(sent[0].status, 486);
  EXPECT_EQ(sent[0].port, 7);
  // The same final code again for the same INVITE is not sent.
  send_invite_response_on(leg, 486, str("Busy Here"));
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(responses_test, contact_user_by_the_first_account_name) {
  struct row {
    std::vector<const char*> names;
    const char* user;
  } rows[] = {{{"41@example.com"}, "to-user"}, {{"41"}, "41"}, {{}, "to-user"}, {{""}, "to-user"}};
  for (const row& r : rows) {
    sent.clear();
    leg.account_names.clear();
    for (const char* n : r.names) leg.account_names.push_back(str(n));
    send_invite_response_on(leg, 180, str("Ringing"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].contact.size(), 1u);
    EXPECT_EQ(s(sent[0].contact[0].get_uri().user_or_number()), r.user);
  }
}

TEST_F(responses_test, answer_request_only_for_the_stored_request_and_once_final) {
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
  EXPECT_TRUE(leg.received_request.method.empty());
}

TEST_F(responses_test, cancel_before_the_answer_gets_487_after_it_a_bye) {
  struct row {
    uint64_t connect_time;
    std::vector<int> statuses;
    std::vector<std::string> actions;
    int32_t answer_code;
  } rows[] = {{0, {200, 487}, {"hangup cancel"}, 487}, {5, {200}, {"BYE local7", "hangup cancel"}, 200}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.connect_time);
    sent.clear();
    leg_double fresh;
    fresh.connect_time = r.connect_time;
    fresh.answer_code = r.connect_time ? 200 : 180;
    fresh.received_request = received("CANCEL", 3);
    sip_message cancel = fresh.received_request;
    receive_cancel_on(fresh, cancel);
    std::vector<int> statuses;
    for (const sip_message& m : sent) statuses.push_back(m.status);
    EXPECT_EQ(statuses, r.statuses);
    EXPECT_EQ(fresh.actions, r.actions);
    EXPECT_EQ(fresh.answer_code, r.answer_code);
    if (statuses.size() == 2) EXPECT_EQ(s(sent[1].cseq_method), "INVITE");
  }
}

TEST_F(responses_test, prack_is_answered_and_a_bad_rack_harms_nothing) {
  for (const char* rack : {"RAck: 77 3 INVITE\r\n", "", "RAck: garbage\r\n", "RAck: 1 x\r\n"}) {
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
  leg.pending_request = received("INFO", 12);
  sip_message same = received("INFO", 12);
  same.is_request = false;
  EXPECT_TRUE(matches_pending_on(leg, same));
  sip_message other_number = received("INFO", 13);
  EXPECT_FALSE(matches_pending_on(leg, other_number));
  sip_message other_tag = received("INFO", 12);
  other_tag.from.set_tag(str("x"));
  EXPECT_FALSE(matches_pending_on(leg, other_tag));
  leg.pending_request = sip_message();
  EXPECT_FALSE(matches_pending_on(leg, same));
}

TEST_F(responses_test, bye_goes_with_the_old_tag_and_the_leg_takes_the_new_one) {
  leg.reason_header = str("Q.850;cause=16");
  send_bye_on(leg, str("local7"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].to.tag()), "far1");
  EXPECT_EQ(header(sent[0], "Reason"), "Q.850;cause=16");
  EXPECT_EQ(s(leg.remote_party.tag()), "local7");
  EXPECT_NE(leg.hangup_time, 0u);
  send_refer_on(leg, str("<sip:43@example.com>"));
  EXPECT_EQ(header(sent[1], "Refer-To"), "<sip:43@example.com>");
}

}  // namespace responses_test
