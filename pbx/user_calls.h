// The routing entry of every call the server side reports as accepted (up
// kind 32): from the system's phones, from trunks and from the loopback
// trunk. It refuses calls without a tenant and extensions that may not call
// from where they are, settles the caller's numbers, rewrites anonymous
// callers when the system asks for it, scores trunk callers by address book
// or lookup script, and hands the call to route_incoming_call.
//
// Control side, ctrl_run_mutex held (the anonymous counter relies on it).
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/incoming_call.h"

// The record may be changed (an anonymous number rewritten); the caller
// destroys it after the return.
void route_user_call(incoming_call_info& call);

// The replacement number of an anonymous caller: every "X" or "x" of the
// pattern takes the digit at its position in the counter written with
// leading zeros to the pattern's length.
str anonymous_number(const str& pattern, uint32_t counter);
// The typed number without the fill characters (system setting fill_chars).
str strip_fill_chars(const str& number);
// The process-wide counter of anonymous rewrites: the value the next
// rewrite uses (1 after start).
uint32_t& anonymous_rewrite_counter();
