// Connection acceptance: one pending connection of a TCP listener becomes a
// TCP server connection of connection_table, within the limit of
// simultaneous connections, with the access check of the listener's
// transport.
//
// Control thread, inside the poll loop, with ctrl_run_mutex held.
// connection_id_counter is shared with the tunnel accept paths, which run
// on the same thread under the same mutex.
#pragma once

#include <cstdint>

struct bound_port;

// The id of the next TCP server connection; starts at 1.
extern uint32_t connection_id_counter;

// How long a refused peer's connection is held open, in ms:
// max_keep * (limit - count) / limit, truncated; the fuller the table, the
// shorter the hold.
int32_t blacklist_hold_ms(int32_t max_keep, int32_t limit, int32_t count);

// Takes one pending connection off the listener. The id is used up unless
// the limit refused the connection.
void accept_connection(const bound_port& listener);
