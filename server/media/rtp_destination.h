// Where a call leg sends its RTP: the endpoint of the peer's SDP or, with
// symmetric RTP, the source the peer's RTP really comes from; and the
// process-wide multicast sockets of legs that send by multicast.
//
// srv_run_mutex held (media thread and SIP timer thread).
#pragma once

#include <list>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"

struct call_port;

// The multicast sending sockets of the process, IPv4 and IPv6, rebuilt by
// setup_multicast_ports; the media loop polls them too.
extern std::list<udp_socket> multicast_sockets4;
extern std::list<udp_socket> multicast_sockets6;

// (Re)opens the multicast sockets from the settings mcast_addresses (blank-
// separated addresses, each a socket bound to it on a free port; empty: one
// socket on the any address of each family in use) and mcast_ttl (the
// time-to-live or hop limit, one byte, when 1 or more). A socket that cannot
// be opened is logged by the socket and left out. srv_run_mutex held.
void setup_multicast_ports();

// A port and an address that is neither empty nor all zeros.
bool is_usable_endpoint(const ip_endpoint& endpoint);
// Sends the packet to the leg's destination through every multicast socket
// of the destination's address family.
void send_multicast(call_port& leg, const str& packet);
