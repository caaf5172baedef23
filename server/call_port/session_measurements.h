// The signalling items of a leg's voice-quality session report (names of
// RFC 6076): the set-up items of the "x-SIPmetrics:" line and the disconnect
// items of the "x-SIPterm:" line. Pure; any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "SVA=<progress> SRD=<ms> SFC=<count>", each item only when set; empty for
// a leg that answered a received INVITE.
str session_setup_items(bool incoming, const str& progress_state, int32_t post_dial_delay,
                        int32_t trunk_fail_count);
// "SDC=<code> SDD=<ms> SDR=<code>": SDC from the end reason ("oneway" AM,
// "nomedia" NM, "duration" CO, any other OK), the others only when set.
str session_end_items(const str& end_reason, int32_t disconnect_delay_ms, const str& disconnect_reason_code);
