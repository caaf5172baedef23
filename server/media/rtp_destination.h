// Where a call leg sends its RTP: the endpoint of the peer's SDP or, with
// symmetric RTP, the source the peer's RTP really comes from; and the
// process-wide multicast sockets of legs that send by multicast.
//
// srv_run_mutex held (media thread and SIP timer thread).
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct call_port;

// A port and an address that is neither empty nor all zeros.
bool is_usable_endpoint(const ip_endpoint& endpoint);
// Sends the packet to the leg's destination through every multicast socket
// of the destination's address family.
void send_multicast(call_port& leg, const str& packet);
