// The outgoing tunnel client: the system's connection to its tunnel server,
// which carries other TCP connections inside it under names.
//
// Stand-in until the tunnel client exists: no connection is made; the
// client is started and stopped in name only, seen by tunnel_client_observer
// (null in the program). Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Sends data for the carried connection with that name and remote endpoint;
// empty data tells the far end that the carried connection is closed.
void tunnel_client_send(const str& name, const ip_endpoint& remote, const str& data);

// Prepares (or refreshes) the tunnel connection to host and port; an empty
// host logs "Tunnel: Address is empty" and does nothing.
void start_tunnel_client(const str& host, int32_t port);
// Ends the tunnel connection to host and port, if there is one.
void stop_tunnel_client(const str& host, int32_t port);

// Sees each start and stop: "start" or "stop", host and port. Null in the
// program.
extern void (*tunnel_client_observer)(const char* action, const str& host, int32_t port);
