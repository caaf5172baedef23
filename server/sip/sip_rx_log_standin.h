// The per-domain log of received SIP packets.
//
// Stand-in until packet logging exists: nothing is logged. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>

#include "server/sip/sip_message.h"

void log_sip_rx(sip_message& message, int32_t domain, int32_t port);
