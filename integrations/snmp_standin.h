// The SNMP agent's request handling (its sockets, snmp_sockets, are opened
// by the listener code).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

class udp_socket;

// One datagram (possibly empty) from sender on socket: checks the source,
// community and request type and answers a GET.
void snmp_receive(udp_socket& socket, const str& data, const ip_endpoint& sender);
