// Relay of a leg's accepted RTP to the legs in its rtp_destinations, in
// ascending port order: a destination in pass-through mode gets the payload
// under its own sequence numbers, time stamps and SSRC (and the first one
// served ends the relay); one that transcodes gets 10 ms codec frames in
// its sender queue; video goes, re-encrypted, to the first destination
// that can send it.
//
// Media thread, srv_run_mutex held.
#pragma once

#include "server/media/media_dispatch.h"

void relay_to_destinations(call_port& source, const received_packet& packet);
