// The outgoing tunnel client: the system's connection to its tunnel server,
// which carries other TCP connections inside it under names.
//
// Control side only (ctrl_run_mutex held).
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Sends data for the carried connection with that name and remote endpoint;
// empty data tells the far end that the carried connection is closed.
void tunnel_client_send(const str& name, const ip_endpoint& remote, const str& data);
