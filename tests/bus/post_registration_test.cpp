#include "bus/post_registration.h"

#include <gtest/gtest.h>

#include "tests/support/soap_fields.h"

namespace {

using namespace reg_msg;

registration_request_data answered(const char* call_id) {
  registration_request_data r;
  r.call_id = str(call_id);
  return r;
}

register_policy_request asking(const char* call_id) {
  register_policy_request r;
  r.call_id = str(call_id);
  r.from = str("<sip:41@example.com>");  // not sent back
  return r;
}

TEST(PostRegistration, RegisterResponseTable) {
  struct Case {
    const char* name;
    uint32_t cseq;
    int32_t code;
    const char* reason;
    int32_t expires;
    soap_field_list expected;
  } cases[] = {
      {"granted", 7, 200, "Ok", 3600,
       {{tag_call_id, "c1@h"}, {tag_cseq, "7"}, {tag_code, "200"}, {tag_reason, "Ok"}, {tag_expires, "3600"}}},
      {"refused, largest cseq", 4294967295u, 403, "Too Many Registrations", 0,
       {{tag_call_id, "c1@h"},
        {tag_cseq, "4294967295"},
        {tag_code, "403"},
        {tag_reason, "Too Many Registrations"},
        {tag_expires, "0"}}},
      {"empty reason still sent", 1, 489, "", -1,
       {{tag_call_id, "c1@h"}, {tag_cseq, "1"}, {tag_code, "489"}, {tag_reason, ""}, {tag_expires, "-1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(build_register_response(answered("c1@h"), c.cseq, c.code, str(c.reason), c.expires));
    EXPECT_EQ(m.kind, kind_register_response);
    EXPECT_FALSE(m.more);
    EXPECT_EQ(m.fields, c.expected);
  }
}

TEST(PostRegistration, PolicySetTable) {
  const credential_pairs two = {{str("41"), str("pw1")}, {str("web41"), str("pw2")}};
  struct Case {
    const char* name;
    bool accept;
    int32_t domain;
    const char* networks;
    const char* realm;
    credential_pairs credentials;
    bool no_auth;
    soap_field_list expected;
  } cases[] = {
      {"refusal is exactly two fields", false, 5, "10.0.0.0/8", "example.com", two, true,
       {{tag_call_id, "r@h"}, {tag_accept, "false"}}},
      {"accepted with credentials in pair order", true, 5, "10.0.0.0/8", "example.com", two, false,
       {{tag_call_id, "r@h"},
        {tag_accept, "true"},
        {tag_auth_addresses, "10.0.0.0/8"},
        {tag_realm, "example.com"},
        {tag_user_name, "41"},
        {tag_password, "pw1"},
        {tag_user_name, "web41"},
        {tag_password, "pw2"},
        {tag_domain_id, "5"}}},
      {"accepted without credentials keeps empty networks and realm", true, 0, "", "", {}, false,
       {{tag_call_id, "r@h"}, {tag_accept, "true"}, {tag_auth_addresses, ""}, {tag_realm, ""}, {tag_domain_id, "0"}}},
      {"no_auth only when asked", true, 3, "", "example.com", {}, true,
       {{tag_call_id, "r@h"},
        {tag_accept, "true"},
        {tag_auth_addresses, ""},
        {tag_realm, "example.com"},
        {tag_domain_id, "3"},
        {tag_no_auth, "true"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_fields m = read_soap(build_register_policy_set(c.accept, c.domain, asking("r@h"), str(c.networks),
                                                        str(c.realm), c.credentials, c.no_auth));
    EXPECT_EQ(m.kind, kind_register_policy_set);
    EXPECT_EQ(m.fields, c.expected);
  }
}

}  // namespace
