// Digest checking of received requests: the RFC 2617 example and python3's
// MD5 as references, the life of a nonce with and without qop, the answers
// (challenge, warning, 403), the network restriction and garbage values.
#include "server/auth/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "crypto/hmac.h"
#include "foundation/quoted.h"
#include "server/registrar/reg_instance.h"
#include "tests/server/server_standins.h"

namespace {

using namespace server_test;

const char* const request_uri = "sip:pbx.example.com";

sip_message register_from(const char* source, const std::vector<std::string>& authorization) {
  std::string text = std::string("REGISTER ") + request_uri +
                     " SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bK-1\r\n"
                     "From: <sip:100@pbx.example.com>;tag=f1\r\n"
                     "To: <sip:100@pbx.example.com>\r\n"
                     "Call-ID: digest-1@192.0.2.7\r\n"
                     "CSeq: 1 REGISTER\r\n"
                     "Contact: <sip:100@192.0.2.7:5062>\r\n";
  for (const std::string& a : authorization) text += "Authorization: " + a + "\r\n";
  text += "Content-Length: 0\r\n\r\n";
  sip_message m{t(text)};
  m.source = endpoint(source, 5062);
  m.transport.value = 1;
  return m;
}

std::string nonce_of(const sip_message& challenge) {
  const str value = challenge.get_header(str("WWW-Authenticate"), str());
  return s(get_list_parameter(value.field_rest_by_set(1, str(" ")), str("nonce"), ','));
}

std::string digest(const std::string& nonce, const std::string& user, const std::string& password,
                   const std::string& qop = "", const std::string& nc = "", const std::string& cnonce = "",
                   const std::string& uri = request_uri, const std::string& method = "REGISTER") {
  return s(digest_response(t(nonce), t(user), str("pbx.example.com"), t(password), t(method), t(uri), t(qop), t(nc),
                           t(cnonce)));
}

std::string authorization(const std::string& user, const std::string& nonce, const std::string& response,
                          const std::string& extra = "", const std::string& uri = request_uri) {
  std::string v = "Digest realm=\"pbx.example.com\",nonce=\"" + nonce + "\",uri=\"" + uri + "\",response=\"" +
                  response + "\",algorithm=MD5";
  if (!user.empty()) v += ",username=\"" + user + "\"";
  return v + extra;
}

class DigestCheck : public server_fixture {
 protected:
  reg_instance record;
  void SetUp() override {
    server_fixture::SetUp();
    record.realm = str("pbx.example.com");
    record.credentials = {{str("100"), str("secret")}};
  }
  // Checks the request; the answer, when there was one, is the last sent.
  bool check(const std::vector<std::string>& authorization, const char* source = "192.0.2.7") {
    sip_message m = register_from(source, authorization);
    sent.clear();
    return check_register_request(record, m);
  }
  // A fresh nonce from a challenge of a request without credentials.
  std::string challenge() {
    EXPECT_TRUE(check({}));
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::string() : nonce_of(sent[0]);
  }
  std::string header(const char* name) const {
    return sent.empty() ? std::string("<nothing sent>") : s(sent.back().get_header(str(name), str()));
  }
};

// RFC 2617 section 3.5: the example request of Mufasa.
TEST(DigestValue, Rfc2617Example) {
  nonce_table nonces;
  nonces[str("dcd98b7102dd2f0e8b11d0f600bfb0c093")] = {};
  const str value(
      "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
      "uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
      "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  bool known = false;
  EXPECT_TRUE(check_authorization_value(value, str("GET"), str("/other"), str("testrealm@host.com"), str("Mufasa"),
                                        str("Circle Of Life"), nonces, known));
  EXPECT_TRUE(known);
  EXPECT_EQ(s(nonces[str("dcd98b7102dd2f0e8b11d0f600bfb0c093")].first), "0a4f113b");
  EXPECT_EQ(s(nonces[str("dcd98b7102dd2f0e8b11d0f600bfb0c093")].second), "00000001");
  // The same count again is a replay.
  EXPECT_FALSE(check_authorization_value(value, str("GET"), str("/other"), str("testrealm@host.com"),
                                         str("Mufasa"), str("Circle Of Life"), nonces, known));
  EXPECT_FALSE(known);
}

// python3's hashlib computes the same responses the check accepts.
TEST(DigestValue, MatchesPythonHashlib) {
  struct row {
    const char *user, *realm, *password, *method, *uri, *nonce, *qop, *nc, *cnonce;
  } rows[] = {
      {"100", "pbx.example.com", "secret", "REGISTER", "sip:pbx.example.com", "0123456789abcdef0123456789abcdef",
       "", "", ""},
      {"alice", "r", "p\xc3\xa4ss w:rd", "INVITE", "sip:bob@example.com;transport=tcp", "n", "auth", "0000000a",
       "c0ffee00"},
      {"", "", "", "BYE", "", "x", "auth-int", "ffffffff", "z"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.user);
    std::string script =
        "import hashlib,sys\n"
        "h=lambda x: hashlib.md5(x.encode('utf-8','surrogateescape')).hexdigest()\n"
        "a=sys.argv[1:]\n"
        "ha1=h(a[0]+':'+a[1]+':'+a[2]); ha2=h(a[3]+':'+a[4])\n"
        "print(h(':'.join([ha1,a[5],a[7],a[8],a[6],ha2])) if a[6] else h(ha1+':'+a[5]+':'+ha2))\n";
    std::string command = "python3 -c \"$S\"";
    for (const char* arg : {r.user, r.realm, r.password, r.method, r.uri, r.nonce, r.qop, r.nc, r.cnonce})
      command += std::string(" '") + arg + "'";
    setenv("S", script.c_str(), 1);
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    const std::string expected = std::string(line).substr(0, 32);
    const str ours = digest_response(str(r.nonce), str(r.user), str(r.realm), str(r.password), str(r.method),
                                     str(r.uri), str(r.qop), str(r.nc), str(r.cnonce));
    EXPECT_EQ(s(ours), expected);
    nonce_table nonces;
    nonces[str(r.nonce)] = {};
    std::string value = std::string("Digest nonce=\"") + r.nonce + "\",uri=\"" + r.uri + "\",response=\"" +
                        expected + "\"";
    if (*r.qop) value += std::string(",qop=") + r.qop + ",nc=" + r.nc + ",cnonce=\"" + r.cnonce + "\"";
    bool known = false;
    EXPECT_TRUE(check_authorization_value(t(value), str(r.method), str(r.uri), str(r.realm), str(r.user),
                                          str(r.password), nonces, known));
  }
}

TEST_F(DigestCheck, MissingCredentialsAreChallenged) {
  EXPECT_TRUE(check({}));
  ASSERT_EQ(sent_statuses(), std::vector<int>{401});
  EXPECT_EQ(s(sent[0].reason), "Authentication Required");
  EXPECT_FALSE(header("User-Agent").empty());
  const std::string www = header("WWW-Authenticate");
  const std::string nonce = nonce_of(sent[0]);
  ASSERT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(www, "Digest realm=\"pbx.example.com\",nonce=\"" + nonce + "\",domain=\"" + request_uri +
                     "\",algorithm=MD5");
  EXPECT_EQ(record.nonces.size(), 1u);
  // Nonces come from the secure source: two challenges never share one.
  EXPECT_NE(challenge(), nonce);
}

TEST_F(DigestCheck, NonceWithoutQopServesOneRequest) {
  const std::string nonce = challenge();
  const std::string good = authorization("100", nonce, digest(nonce, "100", "secret"));
  EXPECT_FALSE(check({good}));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(check({good}));  // used up: a fresh challenge
  EXPECT_EQ(sent_statuses(), std::vector<int>{401});
  EXPECT_NE(nonce_of(sent[0]), nonce);
}

TEST_F(DigestCheck, QopCountsMustRiseUnderOneClientNonce) {
  const std::string nonce = challenge();
  auto with = [&](const char* nc, const char* cnonce) {
    return authorization("100", nonce, digest(nonce, "100", "secret", "auth", nc, cnonce),
                         std::string(",qop=auth,nc=") + nc + ",cnonce=\"" + cnonce + "\"");
  };
  struct row {
    const char *nc, *cnonce;
    bool passes;
    bool fresh_challenge;
  } rows[] = {{"00000001", "c1", true, false},
              {"00000002", "c1", true, false},
              {"00000002", "c1", false, true},   // replayed count
              {"00000001", "c1", false, true},   // lower count
              {"00000003", "c2", false, true}};  // another client nonce
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.nc) + " " + r.cnonce);
    EXPECT_EQ(check({with(r.nc, r.cnonce)}), !r.passes);
    if (!r.passes) {
      EXPECT_EQ(sent_statuses(), std::vector<int>{401});
      EXPECT_EQ(!header("WWW-Authenticate").empty(), r.fresh_challenge);
    }
  }
  // qop=none on a nonce already used with qop still proves the password once.
  EXPECT_FALSE(check({authorization("100", nonce, digest(nonce, "100", "secret"))}));
}

TEST_F(DigestCheck, WrongPasswordGetsTheWarningAndKeepsTheNonce) {
  const std::string nonce = challenge();
  EXPECT_TRUE(check({authorization("100", nonce, digest(nonce, "100", "wrong"))}));
  ASSERT_EQ(sent_statuses(), std::vector<int>{401});
  EXPECT_EQ(header("Warning"), "399 pbx.example.com Password does not match");
  EXPECT_EQ(header("WWW-Authenticate"), "");
  EXPECT_FALSE(header("User-Agent").empty());
  EXPECT_EQ(record.nonces.count(t(nonce)), 1u);
  EXPECT_FALSE(check({authorization("100", nonce, digest(nonce, "100", "secret"))}));
}

TEST_F(DigestCheck, UsernamesAndUris) {
  record.credentials = {{str("100"), str("one")}, {str("200"), str("two")}};
  struct row {
    const char* name;
    std::string user;      // username parameter; empty: none
    std::string password;  // the digest is made for
    std::string digest_user;
    std::string uri;
    bool passes;
    const char* warning;  // "" when a fresh challenge is expected
  } rows[] = {
      {"no username, second pair", "", "two", "200", request_uri, true, ""},
      {"named user", "200", "two", "200", request_uri, true, ""},
      {"user not in the list never warns", "300", "three", "300", request_uri, false, ""},
      {"named user, wrong password", "100", "two", "100", request_uri, false,
       "399 pbx.example.com Password does not match"},
      {"uri parameter differs from the request URI", "100", "one", "100", "sip:elsewhere.example.com", true, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string nonce = challenge();
    const std::string response = digest(nonce, r.digest_user, r.password, "", "", "", r.uri);
    EXPECT_EQ(check({authorization(r.user, nonce, response, "", r.uri)}), !r.passes);
    if (!r.passes) {
      EXPECT_EQ(header("Warning"), r.warning);
      EXPECT_EQ(header("WWW-Authenticate").empty(), *r.warning != 0);
    }
  }
}

// The allowed networks narrow who may register; inside them the password
// is still required.
TEST_F(DigestCheck, NetworksOnlyRestrict) {
  record.networks = str(" 192.0.2.0/24 \r\n");
  EXPECT_TRUE(check({}, "192.0.2.7"));
  EXPECT_EQ(sent_statuses(), std::vector<int>{401});
  const std::string nonce = nonce_of(sent[0]);
  const std::string good = authorization("100", nonce, digest(nonce, "100", "secret"));
  EXPECT_TRUE(check({good}, "198.51.100.1"));
  EXPECT_EQ(sent_statuses(), std::vector<int>{403});
  EXPECT_FALSE(header("User-Agent").empty());
  EXPECT_FALSE(check({good}, "192.0.2.7"));
}

TEST_F(DigestCheck, EmptyPasswords) {
  struct row {
    const char* setting;
    credential_list credentials;
    bool stops;
    int status;
  } rows[] = {
      {"false", {{str("100"), str()}}, true, 403},
      {"true", {{str("100"), str()}}, false, 0},
      {"yes", {{str("100"), str()}}, true, 403},
      {"false", {{str("100"), str()}, {str("200"), str()}}, true, 401},
      {"false", {}, true, 401},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.setting);
    settings[reg_allow_empty_passwords] = str(r.setting);
    record.credentials = r.credentials;
    EXPECT_EQ(check({}), r.stops);
    EXPECT_EQ(sent_statuses(), r.stops ? std::vector<int>{r.status} : std::vector<int>{});
  }
}

TEST_F(DigestCheck, TrunkChecksItsOneAccount) {
  trunk tr;
  tr.reg_user = str("gw");
  tr.reg_pass = str();
  sip_message m = register_from("192.0.2.7", {});
  EXPECT_TRUE(check_trunk_request(tr, m));
  EXPECT_EQ(sent_statuses(), std::vector<int>{403});
  settings[reg_allow_empty_passwords] = str("true");
  sent.clear();
  EXPECT_FALSE(check_trunk_request(tr, m));
  tr.reg_pass = str("pw");
  EXPECT_TRUE(check_trunk_request(tr, m));
  ASSERT_EQ(sent_statuses(), std::vector<int>{401});
  // The realm is the host of the request URI.
  const std::string nonce = nonce_of(sent[0]);
  sip_message answered = register_from(
      "192.0.2.7", {authorization("gw", nonce, digest(nonce, "gw", "pw"))});
  EXPECT_FALSE(check_trunk_request(tr, answered));
  answered.authenticated = true;
  EXPECT_FALSE(check_trunk_request(tr, answered));
}

TEST_F(DigestCheck, NonceTableStopsGrowingAt257) {
  for (int i = 0; i < 300; i++) check({});
  EXPECT_EQ(record.nonces.size(), nonce_table_limit + 1);
  const str first = record.nonces.begin()->first;
  check({});
  EXPECT_EQ(record.nonces.size(), nonce_table_limit + 1);
  EXPECT_EQ(record.nonces.count(first), 0u);
}

// Damaged Authorization values never pass and never crash. One that names
// no usable nonce is met with a fresh challenge; one that names the valid
// nonce with a wrong or missing response with the warning.
TEST_F(DigestCheck, GarbageAuthorizationValues) {
  const std::string nonce = challenge();
  const std::string good = digest(nonce, "100", "secret");
  const std::string named = "Digest username=\"100\",nonce=\"" + nonce + "\"";
  struct row {
    std::string value;
    char answer;  // 'c' fresh challenge, 'w' warning, '?' either
  };
  const std::vector<row> rows = {
      {"", 'c'},
      {"Digest", 'c'},
      {"Digest ", 'c'},
      {"Basic dXNlcjpwYXNz", 'c'},
      {"Digest nonce", 'c'},
      {"Digest nonce=", 'c'},
      {"Digest nonce=\"", 'c'},
      {"Digest nonce=\"" + nonce, '?'},
      {"Digest ,,,,,,=,=,=\"\\", 'c'},
      {named, 'w'},
      {named + ",response=\"\"", 'w'},
      {named + ",response=" + good.substr(0, 31), 'w'},
      {"Digest username=\"100\",nonce=\"" + nonce.substr(1) + "\",response=\"" + good + "\"", 'c'},
      {"Digest username=\"100\",nonce=\"" + nonce + "x\",response=\"" + good + "\"", 'c'},
      {named + ",response=\"" + good + "\",qop=auth", 'c'},
      {named + ",response=\"" + good + "\",qop=auth,nc=1", 'c'},
      {named + ",response=\"" + good + "\",qop=auth,cnonce=\"x\"", 'c'},
      {std::string("Digest nonce=\"") + std::string(5000, 'a') + "\"", 'c'},
      {std::string("Digest \0\x01\xff=\"\"", 12), 'c'},
      {"Digest username=\"100\\\",nonce=\"" + nonce + "\",response=\"" + good + "\"", 'c'},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value.substr(0, 80));
    EXPECT_TRUE(check({r.value}));
    ASSERT_EQ(sent_statuses(), std::vector<int>{401});
    const bool challenged = !header("WWW-Authenticate").empty();
    const bool warned = !header("Warning").empty();
    EXPECT_NE(challenged, warned);
    if (r.answer == 'c') EXPECT_TRUE(challenged);
    if (r.answer == 'w') EXPECT_TRUE(warned);
  }
  // None of them used the nonce up.
  EXPECT_FALSE(check({authorization("100", nonce, good)}));
}

}  // namespace

namespace {

using namespace server_test;

// The call leg's check: which requests it looks at, the networks and the
// trunk rule.
class PortCheck : public server_fixture {};

TEST_F(PortCheck, WhichRequestsAreChecked) {
  struct row {
    const char* name;
    const char* method;
    void (*set)(port_auth_fields&);
    const char* source;
    int status;  // 0: proceeds unanswered
  } rows[] = {
      {"INVITE without credentials", "INVITE", [](port_auth_fields&) {}, "192.0.2.7", 401},
      {"ACK", "ACK", [](port_auth_fields&) {}, "198.51.100.1", 0},
      {"CANCEL unless asked", "CANCEL", [](port_auth_fields&) {}, "198.51.100.1", 0},
      {"CANCEL when asked", "CANCEL", [](port_auth_fields& l) { l.challenge_cancel = true; }, "192.0.2.7", 401},
      {"BYE unless asked", "BYE", [](port_auth_fields&) {}, "192.0.2.7", 0},
      {"BYE when asked", "BYE", [](port_auth_fields& l) { l.challenge_bye = true; }, "192.0.2.7", 401},
      {"after the answer", "INFO", [](port_auth_fields& l) { l.answer_applied = true; }, "198.51.100.1", 0},
      {"after the answer when asked", "INFO",
       [](port_auth_fields& l) { l.answer_applied = l.challenge_answered = true; }, "192.0.2.7", 401},
      {"outside the networks", "INVITE", [](port_auth_fields&) {}, "198.51.100.1", 403},
      {"trunk leg inside the networks", "INVITE", [](port_auth_fields& l) { l.trunk_key = str("t1"); }, "192.0.2.7",
       0},
      {"trunk leg outside the networks", "INVITE", [](port_auth_fields& l) { l.trunk_key = str("t1"); },
       "198.51.100.1", 403},
      // A challenge nobody could answer is not sent; the networks still hold.
      {"leg without credentials", "INVITE", [](port_auth_fields& l) { l.credentials.clear(); }, "192.0.2.7", 0},
      {"leg without credentials outside the networks", "INVITE",
       [](port_auth_fields& l) { l.credentials.clear(); }, "198.51.100.1", 403},
      {"leg without credentials or networks", "INVITE",
       [](port_auth_fields& l) {
         l.credentials.clear();
         l.networks = str();
       },
       "198.51.100.1", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sent.clear();
    port_auth_fields leg;
    leg.networks = str("192.0.2.0/24");
    leg.realm = str("pbx.example.com");
    leg.credentials = {{str("100"), str("secret")}};
    r.set(leg);
    nonce_table nonces;
    sip_message m = register_from(r.source, {});
    m.method = str(r.method);
    m.cseq_method = m.method;
    EXPECT_EQ(check_port_request(leg, nonces, m), r.status != 0);
    EXPECT_EQ(sent_statuses(), r.status ? std::vector<int>{r.status} : std::vector<int>{});
  }
}

TEST_F(PortCheck, InsideTheNetworksThePasswordIsStillRequired) {
  port_auth_fields leg;
  leg.networks = str("192.0.2.0/24");
  leg.realm = str("pbx.example.com");
  leg.credentials = {{str("100"), str("secret")}};
  nonce_table nonces;
  sip_message m = register_from("192.0.2.7", {});
  m.method = str("INVITE");
  EXPECT_TRUE(check_port_request(leg, nonces, m));
  ASSERT_EQ(sent_statuses(), std::vector<int>{401});
  const std::string nonce = nonce_of(sent[0]);
  sip_message again = register_from("192.0.2.7", {authorization("100", nonce, digest(nonce, "100", "secret", "", "", "",
                                                                                     request_uri, "INVITE"))});
  again.method = str("INVITE");
  sent.clear();
  EXPECT_FALSE(check_port_request(leg, nonces, again));
  EXPECT_TRUE(sent.empty());
  again.authenticated = true;
  EXPECT_FALSE(check_port_request(leg, nonces, again));
}

}  // namespace
