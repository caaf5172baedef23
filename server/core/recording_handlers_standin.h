// The server's handlers of the capture requests: the capture of a leg
// (kind 72) and the transmitted SIP packets of a leg for its capture (0).
//
// Stand-in until the capture traces exist: each handler takes the message
// so the kind is dispatched, and does nothing with it (no leg is
// captured). Server side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

void soap_pcap_sip_packet(const str& payload);         // kind 0
void soap_set_pcap(const str& payload);                // kind 72
