// SIP over UDP intake and the sending side of outgoing SIP connections.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct sip_client;

// One datagram received on SIP UDP socket number `socket`, from `sender`,
// which reached the local endpoint `local`.
void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local);

// Connects the connection when needed and writes its queued SIP packets.
void send_sip_tcp(sip_client& client);
