// Server-side handlers of the playback requests: a prompt list to play into
// legs (kind 74), the speed of a leg's prompt reader (kind 73) and a leg's
// music on hold with its gain ramp (kind 69).
//
// Called by kadmel_dispatch with the kind's payload on the SIP timer thread,
// srv_run_mutex held. They send nothing back.
#pragma once

#include "foundation/str.h"

void soap_set_playfile(const str& payload);
void soap_set_playback_speed(const str& payload);
void soap_set_mohfile(const str& payload);
