// What the stand-ins of the call-object kinds share until the kinds exist:
// an observer that tests install to see which kind's handler ran, and the
// reaction of a kind that cannot serve a call yet (log, then hang up).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Sees every handler of a kind stand-in: "attendant on_hangup", the call
// object and a short text of the arguments. Null in the program.
extern void (*cobj_kind_observer)(const char* handler, int32_t cobj, const str& arguments);

void report_kind_handler(const char* handler, int32_t cobj, const str& arguments);
// Logs "Call %d: Kind %s is not available, hanging up" (APP, 5) and hangs
// the call up with 486 "Busy Here", not immediately.
void hang_up_unavailable_kind(int32_t cobj, const char* kind);
// What a plain call does, for the stand-ins that ring: the caller hears
// ring-back (180 or 183 by the ring180 settings, with "$t/ringback.wav");
// a failed leg ends the call with its code when no other leg but the
// caller's is still live; the end of a leg ends the call (486 "Busy Here")
// when it was the caller's or no other callee leg is live.
void plain_ringback(int32_t cobj);
void plain_failure(int32_t cobj, int32_t failed_leg, int32_t code, const str& reason);
void plain_leg_end(int32_t cobj, int32_t leg, int32_t primary_leg);

// The call's primary leg (cobjs column leg) when leg is 0.
int32_t kind_view_leg(int32_t cobj, int32_t leg);
