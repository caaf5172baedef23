// The watchdog callbacks of a call leg and the maximum call duration. The
// timers run on the SIP timer queue; everything here runs with
// srv_run_mutex held. call_port::set_rtp_timeout and
// call_port::resource_hangup are members of the leg (call_port.h).
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;

// Arms the maximum call duration when seconds is above 0; otherwise leaves
// a running one alone.
void set_max_duration(call_port& port, int32_t seconds);
// (Re)arms the maximum duration with its reason text.
void set_abs_timeout(call_port& port, uint32_t seconds, const str& reason);
// Timer callbacks, by port index ("call_port::rtp_hangup", "call_port::abs_hangup").
void rtp_hangup(int32_t index);
void abs_hangup(int32_t index);
// The decimal session version plus one ("99" gives "100").
str increment_session_version(const str& text);
