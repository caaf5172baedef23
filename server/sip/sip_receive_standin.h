// SIP reception: every SIP packet that the control side hands down is
// checked, parsed and routed; an empty packet reports a closed connection.
//
// Stand-in until reception exists: the packet is dropped in the program;
// tests set sip_receive_observer to see it. SIP timer thread,
// srv_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

void sip_receive(const str& connection, const str& packet, const ip_endpoint& source,
                 const ip_endpoint& local, const str& transport, const str& trunk);

extern void (*sip_receive_observer)(const str& connection, const str& packet,
                                    const ip_endpoint& source, const ip_endpoint& local,
                                    const str& transport, const str& trunk);
