// The tunnel server: accepted tunnel connections that carry other TCP
// connections inside them, framed as tunnel records.
//
// Control side only (ctrl_run_mutex held).
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Sends data for the carried connection of the remote endpoint over the
// accepted tunnel connection with that id; empty data tells the far end that
// the carried connection is closed. Nothing is sent for an unknown id.
void tunnel_server_send(int tunnel_id, const ip_endpoint& remote, const str& data);
