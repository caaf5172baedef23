// The host under which a phone reaches the system's web server for a
// domain, as ring tones and provisioning links name it.
//
// Stand-in until phone provisioning exists: the domain's name, else the
// phone's own address family's text of the address. Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// address: the phone's raw IPv4 or IPv6 address.
void provisioning_host_for(str& host, int32_t domain, const str& address);
