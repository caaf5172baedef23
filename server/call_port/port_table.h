// The port table: the 1024 call_port records addressed by port index
// (0-1023), the map from SIP Call-ID to the slots of its legs, and the
// allocation of a slot for a new Call-ID.
//
// The table is sized once at start-up (reserve_call_ports), before the
// server threads run, and never resized, so a record's address stays valid
// for the whole process. Everything here runs on the server threads with
// srv_run_mutex held; the table, the map and the cursor have no lock of
// their own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"
#include "server/call_port/call_port.h"

constexpr int32_t call_port_count = 1024;

extern std::vector<call_port> call_ports;
// Call-ID to slot; several legs may share a Call-ID, a slot is listed under
// at most one. Its size is the number of legs in use.
extern std::multimap<str, int32_t> callid_ports;
extern int32_t next_port_slot;  // where the next allocation starts looking

// Sizes the table; called once on the initial thread before the server runs.
void reserve_call_ports();
// The record of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);

// A free, unlisted slot for the Call-ID, taken round-robin; -1 when the
// table is full. The record is not reset: the caller runs setup next.
int32_t allocate_call_port(const str& call_id, const str& tag);
// The slot of an existing leg of the Call-ID matched by a non-empty tag, or
// without exact the only leg of the Call-ID; -1 otherwise. Fills in a
// missing tag of the matched leg.
int32_t find_port(const str& call_id, const str& local_tag, const str& remote_tag, bool exact);
int32_t call_port_map_size();
