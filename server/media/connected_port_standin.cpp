#include "server/call_port/call_port.h"

void call_port::set_peer() { connected_port = rtp_destinations.size() == 1 ? *rtp_destinations.begin() : -1; }
