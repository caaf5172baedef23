// The call control's view of a trunk's capture switch.
//
// Stand-in until the call lookups exist: trunk_pcap_active reads only the
// plain "true". Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

bool trunk_pcap_active(int32_t trunk);
