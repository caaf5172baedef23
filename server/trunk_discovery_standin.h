// The server-side trunk's address discovery as the destination walk feeds
// it: trusted addresses (transport and endpoint), inbound addresses (an
// address, address with port, or network) and the end of a discovery.
//
// Stand-in until the server-side trunks exist: no trunk has a key, so
// nothing is recorded; tests see the calls through the observer, null in the
// program. Server side, srv_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"

void add_to_trusted(const str& trunk_key, const transport_type& transport, const ip_endpoint& address);
void add_to_inbound(const str& trunk_key, const str& text);
void finish_trusted_address(const str& trunk_key);

// Gets "trusted <key> <transport:address:port>", "inbound <key> <text>" and
// "finish <key>".
extern void (*trunk_discovery_observer)(const str& event);
