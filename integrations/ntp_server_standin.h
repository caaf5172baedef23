// The NTP server's answers to requests read from its sockets
// (ntp_socket_v4, ntp_socket_v6).
//
// Control thread, ctrl_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Answers one request datagram.
void ntp_receive(const str& data, const ip_endpoint& sender);
