// Hanging up and removing call legs, and the SIP Call-IDs the system makes.
//
// A call ends in two steps: hangup_leg asks the server side to end a leg's
// dialogue and marks the leg "terminated" (its row stays); remove_leg, run
// when the server reports the dialogue gone, closes the leg's books, deletes
// its row and ends the call object with its last leg. hangup_call does the
// first step for every leg and ends the call object at the latest 10 s
// later, so a call ends even when the server never reports back.
//
// Control side, ctrl_run_mutex held; the delayed end runs on the callback
// thread under the same mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/str_util.h"  // generate_call_id
#include "foundation/timer.h"

// The delayed end of a call object armed by hangup_call, by call-object id;
// delete_cobj removes the entry, which cancels a pending run.
extern std::map<int32_t, timer> cobj_delete_timers;


void hangup_leg(int32_t cobj, int32_t leg, int32_t code, const str& reason);
// immediate: the leg rows go at once without waiting for the server, and
// the call object ends now.
void hangup_call(int32_t cobj, int32_t code, const str& reason, bool immediate);
// The reason is not used; the status is kept in the leg's stat.
void remove_leg(int32_t cobj, int32_t leg, const str& reason, const str& status);
// Frees the CO lines the leg held and has their dialog states recalculated.
void release_colines(int32_t leg);
