// The server's table of known dialogs, by which responses and in-dialog
// requests are recognised.
//
// Stand-in until the SIP transport exists: removals only go to the
// observer, null in the program; a test sets it. Server side,
// srv_run_mutex held.
#pragma once

#include "foundation/str.h"

extern void (*remove_known_callid_observer)(const str& call_id, const str& tag);

// Removes the entry of the Call-ID with that tag; an empty tag removes the
// plain Call-ID entry.
void remove_known_callid(const str& call_id, const str& tag);
