// The local socket pair over which the server side's DNS answers reach the
// control thread: two UDP sockets on 127.0.0.1, each pointed at the other.
// The control loop polls dns_loopback_in.
//
// Stand-in until the SIP transport and DNS subsystem exists: only the pair
// is made. Opened once by the control thread before its first poll; answers
// are sent on dns_loopback_out with ctrl_run_mutex held.
#pragma once

#include "foundation/udp_socket.h"

extern udp_socket dns_loopback_in;
extern udp_socket dns_loopback_out;

void open_loopback_sockets();
