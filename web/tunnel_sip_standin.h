// SIP over the UDP tunnel: a server packet for a peer behind the tunnel,
// rendered with the tunnel's inner endpoint and framed with its destination
// for the tunnel connection.
//
// Stand-in until the tunnel carries SIP: nothing is sent; tests observe the
// calls through tunnel_udp_send_observer, null in the program. Control
// side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

void tunnel_udp_send(int32_t domain, int32_t port, int32_t tunnel, const str& fields, const ip_endpoint& inner,
                     const ip_endpoint& destination, const str& media_port);

extern void (*tunnel_udp_send_observer)(int32_t tunnel, const ip_endpoint& inner, const ip_endpoint& destination);
