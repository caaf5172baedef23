// The server side's dispatcher of down messages and the lookup of a named
// call leg.
//
// Stand-in until the dispatcher exists: kadmel_dispatch hands each field of
// a message to the row of down_handler_rows of its kind; lookup_index reads
// port_by_callid and the slots' own port numbers. Both run with
// srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when the message held a start-dialog field (kind 78).
bool kadmel_dispatch(const str& message);

// The port index (0-1023) of the leg in use that the call-id text names, by
// Call-ID or as a decimal index; -1 otherwise.
int32_t lookup_index(const str& name);
