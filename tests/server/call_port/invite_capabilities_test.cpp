#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/invite_headers.h"
#include "tests/server/call_port/signalling_leg.h"

namespace {

using namespace leg_test;

class invite_capabilities : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    leg->set_trunk(str());
    leg->received_invite = parse(
        "INVITE sip:41@pbx.example.com SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.7;branch=z9hG4bKa\r\n"
        "From: <sip:40@example.com>;tag=far1\r\nTo: <sip:41@pbx.example.com>\r\nCall-ID: leg-5@example.com\r\n"
        "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
  }
  void respond(int code) { leg->send_invite_response(code, str("Reason"), sdp()); }
  std::vector<int> codes() {
    std::vector<int> out;
    for (const sip_message& m : sent) out.push_back(m.status);
    return out;
  }
  std::string header(const sip_message& m, const char* name) { return s(m.get_header(str(name), str())); }
};

TEST_F(invite_capabilities, supported_and_allow_by_trunk) {
  struct row {
    const char* name;
    const char* type;
    bool prack;
    const char* supported;
    const char* allow;
  } rows[] = {
      {"no trunk", nullptr, true, "100rel, replaces, norefersub", "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE"},
      {"options trunk", "options", false, "100rel, replaces, norefersub", "INVITE, ACK, CANCEL, BYE, PRACK, INFO, UPDATE"},
      {"trunk without prack", "register", false, "replaces, norefersub", "INVITE, ACK, CANCEL, BYE, REFER, INFO, UPDATE"},
      {"trunk with prack", "register", true, "100rel, replaces, norefersub", "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    trunk_table.clear();
    leg->trunk_id.clear();
    if (r.type) {
      trunk& t = trunk_table[str("3")];
      t.type = str(r.type);
      t.prack = r.prack;
      leg->trunk_id = str("3");
    }
    sip_message m(str("INVITE"), leg->local_party, leg->remote_party, leg->call_id, str("INVITE"));
    supported_list(*leg, m);
    EXPECT_EQ(header_lines(m), (std::vector<std::string>{std::string("Supported: ") + r.supported,
                                                         std::string("Allow: ") + r.allow}));
  }
}

TEST_F(invite_capabilities, a_final_response_goes_once_per_invite) {
  respond(200);
  respond(200);
  EXPECT_EQ(codes(), (std::vector<int>{200}));
  respond(180);
  respond(200);
  respond(180);
  respond(180);
  EXPECT_EQ(codes(), (std::vector<int>{200, 180, 200, 180, 180}));
  sent.clear();
  respond(486);
  leg->received_invite.cseq = 2;  // a re-INVITE
  respond(486);
  respond(486);
  EXPECT_EQ(codes(), (std::vector<int>{486, 486}));
}

TEST_F(invite_capabilities, response_headers_and_reliable_provisionals) {
  leg->response_pai = str("<sip:41@pbx.example.com>");
  leg->peer_100rel = true;
  respond(183);
  ASSERT_EQ(sent.size(), 1u);
  const sip_message& first = sent[0];
  std::vector<std::string> lines = header_lines(first);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Allow-Events: refer");
  EXPECT_EQ(lines[3], "Accept: application/sdp");
  EXPECT_EQ(lines[4], "User-Agent: Brixa-PBX/0.1.0");
  EXPECT_EQ(lines[5], "P-Asserted-Identity: <sip:41@pbx.example.com>");
  EXPECT_EQ(lines[6], "Require: 100rel");
  ASSERT_EQ(first.bodies.size(), 1u);
  EXPECT_EQ(s(first.bodies[0].content_type), "application/sdp");
  EXPECT_EQ(first.port, slot);
  EXPECT_EQ(first.contact.size(), 1u);
  // RFC 3262: each reliable response of the leg has the next RSeq.
  uint32_t rseq = str(header(first, "RSeq").c_str()).to_unsigned();
  EXPECT_GE(rseq, 1u);
  EXPECT_LT(rseq, 0x80000000u);
  respond(180);
  EXPECT_EQ(header(sent[1], "RSeq"), std::to_string(rseq + 1));

  sent.clear();
  respond(100);
  respond(200);
  for (const sip_message& m : sent) {
    EXPECT_EQ(header(m, "Require"), "");
    EXPECT_EQ(header(m, "RSeq"), "");
  }

  sent.clear();
  trunk_table[str("3")].prack = false;
  leg->trunk_id = str("3");
  respond(183);
  EXPECT_EQ(header(sent[0], "Require"), "");
  leg->trunk_id = str("404");  // a trunk that is gone allows it
  respond(181);
  EXPECT_EQ(header(sent[1], "Require"), "100rel");

  sent.clear();
  leg->trunk_id.clear();
  leg->peer_100rel = false;
  leg->response_pai.clear();
  respond(183);
  EXPECT_EQ(header(sent[0], "Require"), "");
  EXPECT_EQ(header(sent[0], "P-Asserted-Identity"), "");
}

// The response without a description: the same headers in the same order,
// the same guard and reliability, and no body.
TEST_F(invite_capabilities, response_without_description) {
  leg->response_pai = str("<sip:41@pbx.example.com>");
  srv_run_mutex.unlock("invite_capabilities", 1);
  set_server_setting(reg_app_ua, str("Acme"));
  srv_run_mutex.lock("invite_capabilities", 2);
  leg->send_invite_response(486, str("Busy Here"));
  leg->send_invite_response(486, str("Busy Here"));  // the same final code again
  srv_run_mutex.unlock("invite_capabilities", 3);
  set_server_setting(reg_app_ua, str());
  srv_run_mutex.lock("invite_capabilities", 4);
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::string> names;
  for (const sip_header& h : sent[0].headers) names.push_back(s(h.name));
  EXPECT_EQ(names, (std::vector<std::string>{"Supported", "Allow", "Allow-Events", "Accept", "User-Agent",
                                             "P-Asserted-Identity"}));
  EXPECT_EQ(header(sent[0], "User-Agent").rfind("Acme/", 0), 0u);
  EXPECT_EQ(sent[0].status, 486);
  EXPECT_EQ(s(sent[0].reason), "Busy Here");
  EXPECT_TRUE(sent[0].bodies.empty());
  EXPECT_EQ(sent[0].port, slot);

  sent.clear();
  leg->peer_100rel = true;
  leg->send_invite_response(180, str("Ringing"));
  leg->send_invite_response(183, str("Session Progress"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(header(sent[0], "Require"), "100rel");
  EXPECT_EQ(str(header(sent[1], "RSeq").c_str()).to_unsigned(), str(header(sent[0], "RSeq").c_str()).to_unsigned() + 1);
  EXPECT_TRUE(sent[1].bodies.empty());
}

// Reliability needs the peer's 100rel and a trunk that allows PRACK (or no
// known trunk), and only a provisional response above 100 gets it.
TEST_F(invite_capabilities, reliability_needs_the_peer_and_the_trunk) {
  struct row {
    bool peer;
    const char* trunk;  // "" none, "yes" allows PRACK, "no" forbids it, "gone" unknown
    int code;
    bool reliable;
  } rows[] = {{true, "", 183, true},    {false, "", 183, false},   {true, "no", 183, false},
              {true, "yes", 183, true}, {true, "gone", 180, true}, {true, "", 100, false},
              {true, "", 200, false},   {true, "", 101, true}};
  trunk_table[str("yes")].prack = true;
  trunk_table[str("no")].prack = false;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.code) + " trunk=" + r.trunk);
    sent.clear();
    leg->peer_100rel = r.peer;
    leg->trunk_id = str(r.trunk);
    leg->send_invite_response(r.code, str("X"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "Require") == "100rel", r.reliable);
    EXPECT_EQ(header(sent[0], "RSeq").empty(), !r.reliable);
  }
}

// The Contact user of a response: the first account name without a domain
// part, else the user of the answered request's To.
TEST_F(invite_capabilities, contact_user_by_the_first_account_name) {
  struct row {
    std::vector<const char*> names;
    const char* user;
  } rows[] = {{{"41x@example.com", "y"}, "41"}, {{"alice"}, "alice"}, {{}, "41"}, {{""}, "41"}};
  for (const row& r : rows) {
    sent.clear();
    leg->auth_credentials.clear();
    for (const char* n : r.names) leg->auth_credentials.push_back({str(n), str("pw")});
    leg->send_invite_response(180, str("Ringing"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].contact.size(), 1u);
    EXPECT_EQ(s(sent[0].contact[0].get_uri().user_or_number()), r.user);
  }
}

}  // namespace
