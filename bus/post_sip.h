// The control side's sender of received SIP packets: every SIP packet read
// from a socket or connection goes down to the server side as kind 38 with
// the name of its connection, its two endpoints and its transport word. An
// empty packet reports that the connection has closed.
//
// Control side (ctrl_run_mutex held); posting only appends to the down queue.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

// The kind-38 message: fields 66, 73, 134 (nested 4, 101), 45 (nested 4,
// 101), 145, and 146 when the trunk is not empty.
str build_sip_input(const str& connection, const str& packet, const ip_endpoint& source,
                    const ip_endpoint& local, const str& transport, const str& trunk);
void post_sip_input(const str& connection, const str& packet, const ip_endpoint& source,
                    const ip_endpoint& local, const str& transport, const str& trunk);

// One endpoint as the nested fields 4 (raw address) and 101 (port).
str endpoint_fields(const ip_endpoint& endpoint);
