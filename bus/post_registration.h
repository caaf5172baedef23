// The registration exchange between the registrar (server side) and the
// registration database (control side): the message kinds, their tags, the
// two records the control side fills from the up kinds, and the control
// side's two senders of the down kinds.
//
// For one Call-ID the registrar asks for a policy (kind 33), the control
// side answers it (kind 76); each authenticated REGISTER then goes up as a
// change (kind 43, answered with kind 45) or as an unchanged refresh (kind
// 44, not answered); kind 42 reports that the registrar dropped the Call-ID,
// kind 82 a phone's ua-profile subscription.
//
// The build_ functions are pure; the post_ senders append to the down queue
// and run on the control side with ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"

namespace reg_msg {

enum kind : int32_t {
  kind_register_policy_request = 33,
  kind_registration_ended = 42,
  kind_register_request = 43,
  kind_register_refresh = 44,
  kind_register_response = 45,
  kind_register_policy_set = 76,
  kind_ua_profile = 82,
};

enum tag : int32_t {
  tag_address = 4,  // raw source address; the MAC text in kind 82
  tag_no_auth = 13,
  tag_body = 15,
  tag_call_id = 19,
  tag_code = 26,
  tag_contact = 34,
  tag_cseq = 36,
  tag_domain_id = 43,
  tag_event = 49,
  tag_expires = 50,
  tag_reason = 51,
  tag_accept = 55,
  tag_from = 57,
  tag_instance = 67,
  tag_ip = 69,
  tag_model = 79,
  tag_event_params = 94,
  tag_password = 95,
  tag_port = 101,
  tag_proxy_require = 105,
  tag_realm = 106,
  tag_connection = 132,
  tag_supported = 142,
  tag_to = 144,
  tag_transport = 145,
  tag_auth_addresses = 148,
  tag_user_name = 153,
  tag_user_agent = 154,
  tag_vendor = 160,
  tag_version = 161,
  tag_www_contact = 162,
};

}  // namespace reg_msg

// What kind 43 carries into the registration code; built on the stack for
// one message. Tag 94 (event parameters) travels but has no field here.
struct registration_request_data {
  str call_id;
  uint32_t cseq = 0;
  str from;
  str to;
  str transport;   // transport name: "udp", "tcp", "tls" ...
  str connection;  // connection name the request came in on
  str expires;     // decimal text, as the registrar determined it
  str contact;     // name-addrs separated by commas, or "*"
  str event;
  str instance;
  str www_contact;
  str user_agent;
  str supported;
  str proxy_require;
  str body;
  str user_name;  // of the accepted Authorization header; empty when none
  ip_endpoint source;
};

// What kind 33 carries into the registration code.
struct register_policy_request {
  str call_id;
  str from;
  str to;
  str transport;   // "udp:1.2.3.4:5060" or "tls:[::1]:5061"
  str connection;  // "rest:" and a session number for an app's channel
};

using credential_pairs = std::vector<std::pair<str, str>>;  // (user name, password)

// Kind 45: the answer to the kind 43 of record, for the record's Call-ID.
str build_register_response(const registration_request_data& record, uint32_t cseq, int32_t code,
                            const str& reason, int32_t expires);
void post_register_response(const registration_request_data& record, uint32_t cseq, int32_t code,
                            const str& reason, int32_t expires);

// Kind 76: the policy for the Call-ID of record. A refusal carries only the
// Call-ID and "false"; an acceptance the networks, the realm, one user name
// and password per credential pair, the domain and, when asked, no_auth.
str build_register_policy_set(bool accept, int32_t domain_id, const register_policy_request& record,
                              const str& auth_addresses, const str& realm,
                              const credential_pairs& credentials, bool no_auth);
void post_register_policy_set(bool accept, int32_t domain_id, const register_policy_request& record,
                              const str& auth_addresses, const str& realm,
                              const credential_pairs& credentials, bool no_auth);
