#include "server/core/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_registration.h"
#include "foundation/run_mutexes.h"
#include "server/registrar/registrar.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/soap_fields.h"
#include "tests/support/test_util.h"

namespace {

using namespace reg_msg;

struct answer {
  std::string call_id;
  uint32_t cseq;
  int32_t code;
  std::string reason;
  int32_t expires;
};

std::vector<std::string> handled;  // "call-id/request text", in order
std::vector<answer> answers;
void (*during_handling)(reg_instance&) = nullptr;

// The registrar's records, emptied around each test, with the stand-ins'
// observers recording what the handlers asked of the registrar.
class registrar_messages : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("registrar_messages", 1);
    reg_ins.clear();
    handled.clear();
    answers.clear();
    during_handling = nullptr;
    handle_register_request_observer = [](reg_instance& r, const sip_message& m) {
      handled.push_back(to_std(r.call_id) + "/" + to_std(m.text));
      if (during_handling) during_handling(r);
    };
    register_response_observer = [](reg_instance& r, uint32_t cseq, int32_t code, const str& reason,
                                    int32_t expires) {
      answers.push_back({to_std(r.call_id), cseq, code, to_std(reason), expires});
    };
  }
  void TearDown() override {
    handle_register_request_observer = nullptr;
    register_response_observer = nullptr;
    reg_ins.clear();
    srv_run_mutex.unlock("registrar_messages", 1);
  }

  reg_instance& add_record(const char* call_id, std::initializer_list<const char*> queued = {}) {
    reg_instance& r = reg_ins[str(call_id)];
    r.call_id = str(call_id);
    for (const char* text : queued) {
      sip_message m;
      m.text = str(text);
      r.security_pending.push_back(m);
    }
    return r;
  }
};

TEST_F(registrar_messages, PolicyTable) {
  struct Case {
    const char* name;
    soap_field_list fields;
    bool allowed;
    int32_t domain;
    int32_t countdown;
    std::string networks;
    std::string realm;
    std::vector<std::pair<std::string, std::string>> credentials;
  } cases[] = {
      {"refusal keeps the old networks, realm and credentials",
       {{tag_call_id, "a@h"}, {tag_accept, "false"}, {tag_auth_addresses, "1.2.3.0/24"}, {tag_realm, "new"},
        {tag_user_name, "u"}, {tag_password, "p"}, {tag_domain_id, "4"}},
       false, 4, 96, "old-net", "old-realm", {{"old", "pw"}}},
      {"acceptance replaces them; three names and two passwords make two pairs",
       {{tag_call_id, "a@h"}, {tag_accept, "true"}, {tag_auth_addresses, "1.2.3.0/24"}, {tag_realm, "example.com"},
        {tag_user_name, "41"}, {tag_password, "p1"}, {tag_user_name, "42"}, {tag_password, "p2"},
        {tag_user_name, "43"}, {tag_domain_id, "7"}},
       true, 7, 96, "1.2.3.0/24", "example.com", {{"41", "p1"}, {"42", "p2"}}},
      {"no_auth switches the digest check off for good",
       {{tag_accept, "true"}, {tag_no_auth, "true"}, {tag_call_id, "a@h"}},
       true, 0, -1, "", "", {}},
      {"only the exact text true counts",
       {{tag_call_id, "a@h"}, {tag_accept, "TRUE"}, {tag_no_auth, "yes"}, {tag_domain_id, "x"}},
       false, 0, 96, "old-net", "old-realm", {{"old", "pw"}}},
      {"unknown tags are skipped, the last Call-ID wins",
       {{tag_call_id, "other"}, {200, "junk"}, {tag_call_id, "a@h"}, {tag_accept, "true"}},
       true, 0, 96, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg_ins.clear();
    reg_instance& r = add_record("a@h");
    r.networks = str("old-net");
    r.realm = str("old-realm");
    r.credentials = {{str("old"), str("pw")}};
    r.auth_countdown = 96;
    r.log_domain = 99;
    soap_register_policy_set(soap_payload(c.fields));
    EXPECT_TRUE(r.policy_known);
    EXPECT_EQ(r.allowed, c.allowed);
    EXPECT_EQ(r.log_domain, c.domain);
    EXPECT_EQ(r.auth_countdown, c.countdown);
    EXPECT_EQ(to_std(r.networks), c.networks);
    EXPECT_EQ(to_std(r.realm), c.realm);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [u, p] : r.credentials) pairs.emplace_back(to_std(u), to_std(p));
    EXPECT_EQ(pairs, c.credentials);
  }
}

TEST_F(registrar_messages, PolicyHandsOverHeldRequestsInOrder) {
  add_record("a@h", {"first", "second", "third"});
  add_record("b@h", {"other"});
  soap_register_policy_set(soap_payload({{tag_call_id, "a@h"}, {tag_accept, "false"}}));
  EXPECT_EQ(handled, (std::vector<std::string>{"a@h/first", "a@h/second", "a@h/third"}));
  EXPECT_TRUE(reg_ins[str("a@h")].security_pending.empty());
  EXPECT_EQ(reg_ins[str("b@h")].security_pending.size(), 1u);
}

TEST_F(registrar_messages, PolicySurvivesARegistrarThatDropsOrRequeues) {
  // Handling may queue again or drop the record: the rest of the held
  // requests must not run on a dead record, and nothing may be lost twice.
  add_record("a@h", {"first", "second"});
  during_handling = [](reg_instance& r) {
    sip_message again;
    again.text = str("requeued");
    r.security_pending.push_back(again);
  };
  soap_register_policy_set(soap_payload({{tag_call_id, "a@h"}, {tag_accept, "true"}}));
  EXPECT_EQ(handled, (std::vector<std::string>{"a@h/first", "a@h/second"}));
  EXPECT_EQ(reg_ins[str("a@h")].security_pending.size(), 2u);

  handled.clear();
  reg_ins.clear();
  add_record("a@h", {"first", "second"});
  during_handling = [](reg_instance&) { reg_ins.erase(str("a@h")); };
  soap_register_policy_set(soap_payload({{tag_call_id, "a@h"}, {tag_accept, "true"}}));
  EXPECT_EQ(handled, (std::vector<std::string>{"a@h/first"}));
}

TEST_F(registrar_messages, PolicyForUnknownCallIdIsLogged) {
  log_capture capture;
  log_levels levels({log_cat_sip}, 9);
  add_record("a@h", {"held"});
  soap_register_policy_set(soap_payload({{tag_call_id, "zz@h"}, {tag_accept, "true"}}));
  EXPECT_TRUE(has_line(capture, log_cat_sip, 4, "SetRegisterPolicy: Call-ID not found"));
  EXPECT_TRUE(handled.empty());
  EXPECT_FALSE(reg_ins[str("a@h")].policy_known);
}

TEST_F(registrar_messages, ResponseTable) {
  struct Case {
    const char* name;
    soap_field_list fields;
    bool answered;
    answer expected;
  } cases[] = {
      {"granted", {{tag_call_id, "a@h"}, {tag_cseq, "12"}, {tag_code, "200"}, {tag_reason, "Ok"}, {tag_expires, "3600"}},
       true, {"a@h", 12, 200, "Ok", 3600}},
      {"busy keeps its reason", {{tag_code, "486"}, {tag_reason, "Busy Here"}, {tag_call_id, "a@h"}, {tag_cseq, "3"}},
       true, {"a@h", 3, 486, "Busy Here", 0}},
      {"largest CSeq", {{tag_call_id, "a@h"}, {tag_cseq, "4294967295"}, {tag_code, "404"}, {tag_reason, "Not Found"}},
       true, {"a@h", 4294967295u, 404, "Not Found", 0}},
      {"unparsable CSeq and expiry are 0", {{tag_call_id, "a@h"}, {tag_cseq, "x"}, {tag_code, "480"}, {tag_expires, "y"}},
       true, {"a@h", 0, 480, "", 0}},
      {"no code is not a grant", {{tag_call_id, "a@h"}, {tag_cseq, "5"}, {tag_reason, "Ok"}, {tag_expires, "3600"}},
       false, {}},
      {"a code that is no number is not a grant", {{tag_call_id, "a@h"}, {tag_cseq, "5"}, {tag_code, "2OO"}},
       false, {}},
      {"a code outside SIP's range is not a grant", {{tag_call_id, "a@h"}, {tag_cseq, "5"}, {tag_code, "0"}},
       false, {}},
      {"unknown Call-ID", {{tag_call_id, "zz@h"}, {tag_cseq, "5"}, {tag_code, "200"}}, false, {}},
  };
  add_record("a@h");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    soap_register_response(soap_payload(c.fields));
    ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
    if (!c.answered) continue;
    EXPECT_EQ(answers[0].call_id, c.expected.call_id);
    EXPECT_EQ(answers[0].cseq, c.expected.cseq);
    EXPECT_EQ(answers[0].code, c.expected.code);
    EXPECT_EQ(answers[0].reason, c.expected.reason);
    EXPECT_EQ(answers[0].expires, c.expected.expires);
  }
}

TEST_F(registrar_messages, ResponseWithoutCodeIsAnError) {
  log_capture capture;
  log_levels levels({log_cat_soap}, 9);
  add_record("a@h");
  soap_register_response(soap_payload({{tag_call_id, "a@h"}, {tag_cseq, "5"}, {tag_reason, "Ok"}}));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(has_line(capture, log_cat_soap, 2, "RegisterResponse: no valid response code for Call-ID a@h"));
}

TEST_F(registrar_messages, ResponseForUnknownCallIdIsLogged) {
  log_capture capture;
  log_levels levels({log_cat_soap}, 9);
  soap_register_response(soap_payload({{tag_call_id, "zz@h"}, {tag_code, "200"}}));
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(has_line(capture, log_cat_soap, 7, "RegisterResponse: Can't find Call-ID zz@h"));
}

TEST_F(registrar_messages, GarbageChangesNothingAndAnswersNothing) {
  add_record("a@h", {"held"});
  add_record("", {"held"});
  for (const str& payload : garbage_payloads()) {
    soap_register_policy_set(payload);
    soap_register_response(payload);
  }
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(reg_ins[str("a@h")].policy_known);
}

TEST(RegistrationBuilders, PolicyRequestAndEndedAndUaProfile) {
  struct Case {
    const char* name;
    str message;
    int32_t kind;
    soap_field_list expected;
  } cases[] = {
      {"policy request",
       build_register_policy_request(str("c@h"), str("tls:[::1]:5061"), str("<sip:41@a.com>;tag=1"),
                                     str("<sip:41@a.com>"), str("tls:12")),
       kind_register_policy_request,
       {{tag_call_id, "c@h"}, {tag_from, "<sip:41@a.com>;tag=1"}, {tag_to, "<sip:41@a.com>"},
        {tag_transport, "tls:[::1]:5061"}, {tag_connection, "tls:12"}}},
      {"registration ended", build_registration_ended(str("c@h")), kind_registration_ended, {{tag_call_id, "c@h"}}},
      {"ua-profile: MAC in tag 4, IP in tag 69",
       build_ua_profile(str("10.0.0.9"), str("000413AABBCC"), str("snom"), str("D785"), str("10.1")),
       kind_ua_profile,
       {{tag_address, "000413AABBCC"}, {tag_ip, "10.0.0.9"}, {tag_vendor, "snom"}, {tag_model, "D785"},
        {tag_version, "10.1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(c.message);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.fields, c.expected);
  }
}

TEST(RegistrationBuilders, RegisterRequestTable) {
  register_request_fields full;
  full.source = ip_endpoint(address_of("2001:db8::5"), 5070);
  full.transport = str("tls");
  full.from = str("<sip:41@a.com>;tag=9");
  full.to = str("<sip:41@a.com>");
  full.call_id = str("c@h");
  full.cseq = 4294967295u;
  full.expires = str("3600");
  full.contact = str("<sip:41@[2001:db8::5]:5070;transport=tls>");
  full.event = str("ua-profile");
  full.event_params = str("vendor=x");
  full.instance = str("<urn:uuid:1>");
  full.www_contact = str("https://x/");
  full.user_agent = str("UA/1");
  full.supported = str("path");
  full.proxy_require = str("pr");
  full.body = str("b");
  full.connection = str("tls:3");
  full.user_name = str("41");
  register_request_fields bare;
  bare.source = ip_endpoint(address_of("10.0.0.1"), 5060);
  bare.transport = str("udp");
  bare.call_id = str("d@h");
  bare.expires = str("0");
  bare.contact = str("*");
  struct Case {
    const char* name;
    const register_request_fields* request;
    soap_field_list expected;
  } cases[] = {
      {"every field, IPv6 source",
       &full,
       {{tag_connection, "tls:3"}, {tag_event, "ua-profile"}, {tag_from, "<sip:41@a.com>;tag=9"},
        {tag_to, "<sip:41@a.com>"}, {tag_call_id, "c@h"}, {tag_event_params, "vendor=x"}, {tag_cseq, "4294967295"},
        {tag_expires, "3600"}, {tag_contact, "<sip:41@[2001:db8::5]:5070;transport=tls>"},
        {tag_address, to_std(address_of("2001:db8::5"))}, {tag_port, "5070"}, {tag_transport, "tls"},
        {tag_instance, "<urn:uuid:1>"}, {tag_www_contact, "https://x/"}, {tag_user_agent, "UA/1"},
        {tag_supported, "path"}, {tag_proxy_require, "pr"}, {tag_body, "b"}, {tag_user_name, "41"}}},
      {"optional fields left out, the always-fields kept empty",
       &bare,
       {{tag_connection, ""}, {tag_event, ""}, {tag_from, ""}, {tag_to, ""}, {tag_call_id, "d@h"}, {tag_cseq, "0"},
        {tag_expires, "0"}, {tag_contact, "*"}, {tag_address, to_std(address_of("10.0.0.1"))}, {tag_port, "5060"},
        {tag_transport, "udp"}, {tag_user_name, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(build_register_request(*c.request));
    EXPECT_EQ(m.kind, kind_register_request);
    EXPECT_EQ(m.fields, c.expected);
  }
}

TEST(RegistrationBuilders, RegisterRefreshAlwaysCarriesTheBody) {
  soap_fields m = read_soap(build_register_refresh(str("c@h"), 8, str("60"), str(),
                                                   ip_endpoint(address_of("10.1.2.3"), 5062), str("tcp")));
  EXPECT_EQ(m.kind, kind_register_refresh);
  EXPECT_EQ(m.fields, (soap_field_list{{tag_call_id, "c@h"},
                                       {tag_cseq, "8"},
                                       {tag_expires, "60"},
                                       {tag_body, ""},
                                       {tag_address, to_std(address_of("10.1.2.3"))},
                                       {tag_port, "5062"},
                                       {tag_transport, "tcp"}}));
}

}  // namespace
