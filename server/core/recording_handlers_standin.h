// The server's handlers of the recording requests: leg and conference
// recording (kinds 75, 86, 87), recording mute (70) and the final name of a
// recording file (5).
//
// Stand-in until the recording writers exist: each handler takes the
// message so the kind is dispatched, and does nothing with it (no leg is
// recorded). Server side, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

void soap_change_record_filename(const str& payload);  // kind 5
void soap_set_mute_recording(const str& payload);      // kind 70
void soap_set_recording(const str& payload);           // kind 75
void soap_set_conf_recording(const str& payload);      // kind 86
void soap_end_conf_recording(const str& payload);      // kind 87
