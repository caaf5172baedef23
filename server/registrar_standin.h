// What the SIP transport needs of the registrar and digest authentication:
// answering a 401 or 407 challenge for a request the server side sends, and
// whether a destination is the flow of a registration that authenticated.
//
// Stand-in until the registrar exists: no challenge is answered and no flow
// counts as authenticated, unless a test sets the hooks. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"
#include "server/sip/sip_message.h"

// Adds one Authorization header answering the first WWW-Authenticate value,
// or else one Proxy-Authorization header answering the first
// Proxy-Authenticate value; true when it added one.
bool answer_challenge(sip_message& request, const std::vector<str>& www_authenticate,
                      const std::vector<str>& proxy_authenticate, const str& user,
                      const str& password, int32_t port);

// True when the connection text, or else the transport and address, is the
// flow of a registration that has authenticated.
bool authenticated_registration_flow(const str& connection, const transport_type& transport,
                                     const ip_endpoint& address);

extern bool (*answer_challenge_hook)(sip_message& request, const std::vector<str>& www_authenticate,
                                     const std::vector<str>& proxy_authenticate, const str& user,
                                     const str& password, int32_t port);
extern bool (*authenticated_flow_hook)(const str& connection, const transport_type& transport,
                                       const ip_endpoint& address);
