// The trunk of a call leg, as the leg's signalling reads its settings.
// Server side, srv_run_mutex held (checked under the caller's name).
#pragma once

#include "foundation/str.h"

struct trunk;

// The trunk of that id in the server's trunk table; nullptr for an empty
// id, the loopback id "lo" or an id without trunk.
trunk* find_leg_trunk(const str& trunk_id, const char* caller);
