// Up messages of the SIP packet path: a packet to transmit (kind 58), an
// answered instant message (kind 35) and a received one (kind 34).
//
// Stand-in until the builders exist: each reports its arguments to the
// stand-in observer and posts nothing. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

void out_sip_send(int32_t domain, int32_t port, const str& connection, const ip_endpoint& destination,
                  const str& packet, const str& cseq_method, int32_t media_port, bool trusted);
void out_im_response(const str& call_id);
void out_incoming_im(const str& from, const str& to, const str& content_type, const str& body,
                     const str& subject, const str& registration);
