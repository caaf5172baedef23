// Start of the outgoing tunnel client from the setting tunnel_server
// (host:port, the host an IPv4 address, a name or an IPv6 address in
// brackets; empty for no tunnel): at start and whenever the setting
// changes. A change or a cleared setting ends the tunnel to the old server
// first, so a tunnel never outlives the setting that asked for it.
//
// Control thread (start-up, settings writer), ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct tunnel_target {
  str host;          // empty: no tunnel
  int32_t port = 80;
};

// The host and port of a tunnel_server value; a missing port or one
// outside 1 to 65535 gives 80.
tunnel_target parse_tunnel_server(const str& value);

// Starts or refreshes the tunnel client for tunnel_server, after stopping
// the one for a previous, different value.
void setup_tunnel();
