// The call control's view of a leg's state and of a trunk's capture switch.
//
// Stand-in until call control exists: notify_leg_state only stores the
// state in the leg's row and tells an observer that tests install (null in
// the program); trunk_pcap_active reads only the plain "true". Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*leg_state_observer)(int32_t leg, const str& state);

void notify_leg_state(int32_t leg, const str& state);
bool trunk_pcap_active(int32_t trunk);
