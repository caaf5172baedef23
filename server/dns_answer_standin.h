// The handling of one datagram that the control loop read from the DNS
// answer socket (dns_loopback_in).
//
// Control thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Hands the DNS answer the datagram carries to the control-side client
// waiting for it. A datagram of fewer than 2 bytes (the wake-up "X") does
// nothing.
void dns_response_input(const str& data);
