// What the registration messages and the SIP transport ask of the
// registrar: handling a REGISTER of a record (again, once its policy has
// arrived), answering a pending one with the control side's decision,
// answering a 401/407 challenge for a request the server sends, and whether
// a destination is the flow of an authenticated registration.
//
// Stand-in until the registrar exists: the first two only go to their
// observers (and the stand-in report), null in the program; no challenge is
// answered and no flow counts as authenticated unless a test sets the
// hooks. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"
#include "server/registrar/reg_instance_standin.h"
#include "server/sip/sip_message.h"

extern void (*handle_register_request_observer)(reg_instance& record, const sip_message& request);
extern void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code,
                                          const str& reason, int32_t expires);

void handle_register_request(reg_instance& record, const sip_message& request);
void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                       int32_t expires);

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
