// SIP over UDP intake.
//
// Stand-in until the SIP transport exists: every datagram is dropped (no
// access check, no STUN answer, nothing posted down). Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// One datagram received on SIP UDP socket number `socket`, from `sender`,
// which reached the local endpoint `local`.
void sip_udp_receive(int32_t socket, const str& data, const ip_endpoint& sender, const ip_endpoint& local);
