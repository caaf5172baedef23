// Outgoing SIP connections to carriers (control side, ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

// Closes the outgoing SIP connections that carry the trunk and no other.
void disconnect_sip_clients(const str& trunk_id);
