// Digest answers to challenges: the header value, the choice of header,
// the kept state of a leg and a trunk and its next nonce count.
#include "server/auth/digest_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hmac.h"
#include "foundation/quoted.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "tests/server/server_standins.h"

namespace {

using namespace server_test;

sip_message outgoing(const char* method) {
  sip_message m(str(method), name_addr(str("<sip:alice@from.example.com>;tag=a")),
                name_addr(str("<sip:bob@example.com>")), str("answer-1@h"), str());
  m.request_uri = uri(str("sip:bob@example.com"));
  return m;
}

std::string param(const str& value, const char* name) {
  return s(get_list_parameter(value.field_rest_by_set(1, str(" ")), str(name), ','));
}

// The response the header claims, computed again from its own parameters.
void expect_valid(const str& value, const char* method, const char* password) {
  const std::string expected =
      s(digest_response(t(param(value, "nonce")), t(param(value, "username")), t(param(value, "realm")),
                        str(password), str(method), t(param(value, "uri")), t(param(value, "qop")),
                        t(param(value, "nc")), t(param(value, "cnonce"))));
  EXPECT_EQ(param(value, "response"), expected);
}

class DigestAnswer : public server_fixture {};

TEST_F(DigestAnswer, QopAuthIsAnsweredAndKeptForTheLeg) {
  call_port& leg = *call_port_at(5);
  leg.auth_qop.clear();
  sip_message m = outgoing("INVITE");
  const std::vector<str> www = {str("Digest realm=\"x\", nonce=\"n1\", opaque=\"op\", qop=\"auth-int, auth\"")};
  ASSERT_TRUE(answer_challenge(m, www, {}, str("alice"), str("pw"), 5));
  const str value = m.get_header(str("Authorization"), str());
  const std::string text = s(value);
  EXPECT_EQ(text.rfind("Digest realm=\"x\",nonce=\"n1\",response=\"", 0), 0u) << text;
  EXPECT_NE(text.find(",username=\"alice\",uri=\"sip:bob@example.com\",qop=auth,nc=00000001,cnonce=\""),
            std::string::npos);
  const std::string cnonce = param(value, "cnonce");
  EXPECT_EQ(cnonce.size(), 8u);
  EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string tail = ",opaque=\"op\",algorithm=MD5";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  expect_valid(value, "INVITE", "pw");
  EXPECT_EQ(s(leg.auth_qop), "auth");
  EXPECT_EQ(leg.auth_nc, 1);
  EXPECT_EQ(s(leg.auth_header_name), "Authorization");

  // The leg's next request carries the next count with a new client nonce.
  const str next = port_authorization_value(leg, str("BYE"), str("sip:bob@example.com"));
  EXPECT_EQ(param(next, "nc"), "00000002");
  EXPECT_EQ(param(next, "nonce"), "n1");
  EXPECT_NE(param(next, "cnonce"), cnonce);
  expect_valid(next, "BYE", "pw");
  EXPECT_EQ(leg.auth_nc, 2);
  leg.auth_qop.clear();
  EXPECT_TRUE(port_authorization_value(leg, str("BYE"), str("sip:bob@example.com")).empty());
}

TEST_F(DigestAnswer, ChallengeTable) {
  struct row {
    const char* name;
    std::vector<const char*> www, proxy;
    int32_t port;
    bool answered;
    const char* header;  // where the answer goes
    const char* realm;
    bool qop;   // answered with qop auth
    bool kept;  // the leg keeps it
  } rows[] = {
      {"only auth-int", {"Digest realm=\"x\",nonce=\"n\",qop=\"auth-int\""}, {}, 6, true, "Authorization", "x", false,
       false},
      {"407", {}, {"Digest realm=\"p\",nonce=\"n\",qop=auth"}, 6, true, "Proxy-Authorization", "p", true, true},
      {"both headers", {"Digest realm=\"w\",nonce=\"n\""}, {"Digest realm=\"p\",nonce=\"n\""}, 6, true,
       "Authorization", "w", false, false},
      {"Basic first", {"Basic realm=\"b\"", "Digest realm=\"d\",nonce=\"n\""}, {}, 6, true, "Authorization", "d",
       false, false},
      {"no realm", {"DIGEST nonce=\"n\""}, {}, 6, true, "Authorization", "from.example.com", false, false},
      {"no leg", {"Digest realm=\"x\",nonce=\"n\",qop=auth"}, {}, -1, true, "Authorization", "x", true, false},
      {"no Digest at all", {"Basic realm=\"b\""}, {"Negotiate abc"}, 6, false, "", "", false, false},
      {"empty token ends the qop list", {"Digest realm=\"x\",nonce=\"n\",qop=\"auth-int, ,auth\""}, {}, 6, true,
       "Authorization", "x", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    call_port_at(6)->auth_qop.clear();
    sip_message m = outgoing("MESSAGE");
    std::vector<str> www, proxy;
    for (const char* v : r.www) www.push_back(str(v));
    for (const char* v : r.proxy) proxy.push_back(str(v));
    EXPECT_EQ(answer_challenge(m, www, proxy, str("alice"), str("pw"), r.port), r.answered);
    if (!r.answered) {
      EXPECT_TRUE(m.get_header(str("Authorization"), str()).empty());
      EXPECT_TRUE(m.get_header(str("Proxy-Authorization"), str()).empty());
      continue;
    }
    const str value = m.get_header(str(r.header), str());
    EXPECT_EQ(param(value, "realm"), r.realm);
    EXPECT_EQ(param(value, "qop"), r.qop ? "auth" : "");
    EXPECT_EQ(param(value, "nc"), r.qop ? "00000001" : "");
    expect_valid(value, "MESSAGE", "pw");
    EXPECT_EQ(m.get_header_list(str("Authorization"), str(), false, ',').size() +
                  m.get_header_list(str("Proxy-Authorization"), str(), false, ',').size(),
              1u);
    EXPECT_EQ(!call_port_at(6)->auth_qop.empty(), r.kept);
    if (r.kept) EXPECT_EQ(s(call_port_at(6)->auth_header_name), r.header);
  }
  call_port_at(6)->auth_qop.clear();
}

TEST_F(DigestAnswer, TrunkRegisterKeepsTheCount) {
  trunk& tr = trunk_table_find_or_add(str("tk"));
  sip_message m = outgoing("REGISTER");
  m.trunk_key = str("tk");
  const std::vector<str> www = {str("Digest realm=\"carrier\",nonce=\"cn\",qop=\"auth\"")};
  ASSERT_TRUE(answer_challenge(m, www, {}, str("acct"), str("pw"), -1));
  EXPECT_EQ(s(tr.answer.qop), "auth");
  const str next = trunk_authorization_value(tr, str("REGISTER"), str("sip:carrier.example.com"));
  EXPECT_EQ(param(next, "nc"), "00000002");
  EXPECT_EQ(s(tr.answer.auth_header_name), "Authorization");
  expect_valid(next, "REGISTER", "pw");
  // Nothing kept: nothing to send.
  trunk other;
  EXPECT_TRUE(trunk_authorization_value(other, str("REGISTER"), str("sip:x")).empty());
  // A REGISTER whose trunk key names no trunk is still answered.
  sip_message lone = outgoing("REGISTER");
  lone.trunk_key = str("missing");
  EXPECT_TRUE(answer_challenge(lone, www, {}, str("acct"), str("pw"), -1));
}

}  // namespace
