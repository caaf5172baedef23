// The server's handlers of the recording requests: a leg's recording into
// a file or to a recording server by SIPREC (kind 75), a conference room's
// recording (86) and its end (87), recording mute (70) and the final name
// of a recording file (5).
//
// A SIPREC recording gets a leg of its own, the recorder leg, that calls
// the recording server with recording metadata beside its SDP, takes a
// copy of the recorded leg's media as a listener and ends with it. The
// control side learns nothing of the recorder leg, except when none could
// be made (no free slot, or a server address with blanks, control
// characters, quotes or angle brackets): then the recorded leg reports its
// recording switched "failed" (kind 20).
//
// Server side, SIP timer thread, srv_run_mutex held (checked at entry).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void soap_change_record_filename(const str& payload);  // kind 5
void soap_set_mute_recording(const str& payload);      // kind 70
void soap_set_recording(const str& payload);           // kind 75
void soap_set_conf_recording(const str& payload);      // kind 86
void soap_end_conf_recording(const str& payload);      // kind 87

// What the recorded leg reports up (kind 20) when its recorder leg cannot
// be made.
inline const char* const recording_failed = "failed";
