// The server's handlers of the capture requests: kind 72 puts a leg into
// the capture of a call (or takes it out), kind 0 adds a SIP packet that
// the control side transmitted for a leg (only the control side sees the
// packets it sends; received ones are added by SIP reception). Neither
// answers. Server side (SIP timer thread), srv_run_mutex held.
#pragma once

#include "foundation/str.h"

// Kind 72: Call-ID 19, capture id 96 (decimal, 0 when absent), prefix 111.
// A Call-ID naming no leg in use drops the message.
void soap_set_pcap(const str& payload);
// Kind 0: port index 64 (decimal; absent = no leg), packet 73, source 134
// and destination 45 (nested address 4 and port 101). An index outside
// 0-1023 drops the message without a log line.
void soap_pcap_sip_packet(const str& payload);
