// The server's handlers of the recording and capture requests: leg and
// conference recording (kinds 75, 86, 87), recording mute (70), the final
// name of a recording file (5), the capture of a leg (72) and the
// transmitted SIP packets of a leg for its capture (0).
//
// Stand-in until the recording writers and the capture traces exist: each
// handler takes the message so the kind is dispatched, and does nothing
// with it (no leg is recorded or captured). Server side, srv_run_mutex
// held.
#pragma once

#include "foundation/str.h"

void soap_pcap_sip_packet(const str& payload);         // kind 0
void soap_change_record_filename(const str& payload);  // kind 5
void soap_set_mute_recording(const str& payload);      // kind 70
void soap_set_pcap(const str& payload);                // kind 72
void soap_set_recording(const str& payload);           // kind 75
void soap_set_conf_recording(const str& payload);      // kind 86
void soap_end_conf_recording(const str& payload);      // kind 87
