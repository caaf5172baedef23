// The registrar's end of the registration exchange: the handlers of the
// control side's decisions (down kinds 76 and 45), which write them into
// the registrar's record of the Call-ID and let the registrar go on, and
// the builders of the up kinds 33, 42, 43, 44 and 82 (field layouts in
// bus/post_registration.h).
//
// The build_ functions are pure; everything else runs on the SIP timer
// thread with srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

void soap_register_policy_set(const str& payload);  // kind 76
void soap_register_response(const str& payload);    // kind 45

// Kind 33. transport_endpoint: transport name, source address and port
// joined by colons ("udp:10.0.0.1:5060", "tls:[::1]:5061").
str build_register_policy_request(const str& call_id, const str& transport_endpoint, const str& from,
                                  const str& to, const str& connection);
void out_register_policy_request(const str& call_id, const str& transport_endpoint, const str& from,
                                 const str& to, const str& connection);

// Kind 43: an authenticated REGISTER whose registration or data changed.
struct register_request_fields {
  ip_endpoint source;
  str transport;  // transport name
  str from;
  str to;
  str call_id;
  uint32_t cseq = 0;
  str expires;  // decimal text, as the registrar determined it
  str contact;  // name-addrs separated by commas, or "*"
  str event;    // package in lower case, empty for a plain registration
  str event_params;
  str instance;
  str www_contact;
  str user_agent;
  str supported;
  str proxy_require;
  str body;
  str connection;
  str user_name;  // of the accepted Authorization header
};
str build_register_request(const register_request_fields& request);
void out_register_request(const register_request_fields& request);

// Kind 44: an unchanged refresh that the registrar answered itself.
str build_register_refresh(const str& call_id, uint32_t cseq, const str& expires, const str& body,
                           const ip_endpoint& source, const str& transport);
void out_register_refresh(const str& call_id, uint32_t cseq, const str& expires, const str& body,
                          const ip_endpoint& source, const str& transport);

// Kind 42: the registrar dropped its record of the Call-ID.
str build_registration_ended(const str& call_id);
void out_registration_ended(const str& call_id);

// Kind 82: a phone's ua-profile subscription; mac is the MAC text.
str build_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                     const str& version);
void out_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                    const str& version);
