// Start of the outgoing tunnel client from the setting tunnel_server.
//
// Stand-in until the tunnel set-up exists: the client is not started.
// Control side (start-up, settings writer).
#pragma once

// Starts or refreshes the tunnel client for tunnel_server; nothing when empty.
void setup_tunnel();
