// SIP over UDP intake of the control side.
//
// Stand-in until the listeners' SIP intake exists: it does the least of it,
// handing every datagram longer than 4 bytes down to the server side as a
// received SIP packet on the connection "udp:<socket>". No access check and
// no STUN answer yet. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// One datagram received on SIP UDP socket number `socket`, from `sender`,
// which reached the local endpoint `local`.
void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local);
