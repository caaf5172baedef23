// Free functions of a leg's INVITEs: the capability headers that its
// INVITEs, offers and answers carry, and the ring time limit's callback.
// Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

struct call_port;
class sip_message;

// Appends Supported, then Allow, as the leg's trunk allows.
void supported_list(call_port& leg, sip_message& message);

// Timer callback of an unanswered outgoing leg: hangs up the leg of that
// port index (0-1023) with the reason "timeout".
void ring_timeout(int32_t port_index);
