// The peer that TLS key-log lines go to besides the key-log file: a UDP
// socket, open while the --key-log-address option names a destination.
//
// Opened once by the start-up before the threads run, then only written by
// the TLS handshake on the control side (ctrl_run_mutex held).
#pragma once

#include "foundation/udp_socket.h"

extern udp_socket key_log_socket;
