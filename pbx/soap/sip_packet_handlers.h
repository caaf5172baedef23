// Control-side handlers of the small SIP up kinds: 67 (keep a connection
// open for a call), 34 (a MESSAGE for the system arrived) and 35 (a MESSAGE
// the system sent was answered). Each takes the kind's inner fields.
//
// Control side: the dispatcher calls them on the callback thread with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Kind 67: a "tcp:" or "tls:" connection that still exists keeps its idle
// time-out at least the given seconds; any other name changes nothing.
void process_extend_connection(const str& payload);
// Kind 34: queued as an instant message when sender and receiver are local
// accounts; dropped otherwise (the server side has already answered).
void process_incoming_im(const str& payload);
// Kind 35: the outgoing message with that Call-ID leaves the queue.
void process_im_response(const str& payload);
