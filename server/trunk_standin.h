// What the SIP transport needs of the server side's trunks: a trunk's
// number by its key, its trusted addresses and its registration state.
//
// Stand-in until the trunks exist on the server side: no trunk is known
// and nothing is recorded, unless a test sets the hooks. Server side,
// srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/transport_type.h"

// The trunk's number (its own local port), 0 when it has none, -1 when no
// trunk has that key.
int32_t server_trunk_number(const str& trunk_key);
// Adds a destination found for the trunk's discovery to its trusted addresses.
void trunk_add_trusted_address(const str& trunk_key, const transport_type& transport,
                               const ip_endpoint& address);
// Sets the trunk's registration state (4: register again on the next refresh).
void trunk_set_registration_state(const str& trunk_key, int32_t state);

extern int32_t (*server_trunk_number_hook)(const str& trunk_key);
extern void (*trunk_trusted_address_observer)(const str& trunk_key, const transport_type& transport,
                                              const ip_endpoint& address);
extern void (*trunk_registration_state_observer)(const str& trunk_key, int32_t state);
