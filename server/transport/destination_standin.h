// Destination resolution: walks a pending packet's resolution steps to an
// address and hands it to transmission (send_a_packet).
//
// Stand-in until destination resolution exists: the walk does nothing in
// the program; tests set route_pending_packet_observer to play its part.
// Server side, srv_run_mutex held.
#pragma once

#include "foundation/pending_packet_ref.h"

void route_pending_packet(pending_packet_ref packet);

extern void (*route_pending_packet_observer)(const pending_packet_ref& packet);
