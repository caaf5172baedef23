// The handling of one datagram that the control loop read from the DNS
// answer socket (dns_loopback_in).
//
// Stand-in until the control-side clients resolve names: no client waits
// for an answer, so every answer is dropped as one for an unknown client is,
// without a log line. Control thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Hands the DNS answer the datagram carries to the control-side client
// waiting for it. A datagram of fewer than 2 bytes (the wake-up "X") does
// nothing.
void dns_response_input(const str& data);
