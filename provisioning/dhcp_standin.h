// The DHCP server's socket (opened from ip_dhcp_monitor) and its requests.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"
#include "foundation/udp_socket.h"

extern udp_socket dhcp_socket;

// Handles one DHCP request datagram.
void dhcp_receive(const str& data);
