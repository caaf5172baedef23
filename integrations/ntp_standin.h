// The NTP server's two sockets, opened once at start on the port of the
// setting ip_ntp_port and polled by the control loop.
//
// Stand-in until the directory and network services exist: the sockets are
// opened; answering is not there yet. Opened on the main thread before the
// other threads start; used by the control thread with ctrl_run_mutex held.
#pragma once

#include "foundation/udp_socket.h"

extern udp_socket ntp_socket_v4;
extern udp_socket ntp_socket_v6;

// When ip_ntp_port holds a number, opens the IPv4 socket (if IPv4 is in use)
// and the IPv6 socket (if IPv6 is in use) on that port.
void ntp_open_sockets();
