// Placing an outside call over a trunk on behalf of a service account (the
// external-call port, auto attendants, ACDs, hunt groups).
//
// Stand-in until the trunks' outbound calls exist: no call is placed and the
// result is code 1 (no destination), unless a test installs the hook, which
// then decides the outcome. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The outcome of one dialling attempt: 0 started, 5 handed to the user
// dialling, other codes refusals and failures; text only with code 6.
struct dial_result {
  int32_t code = 0;
  str text;
};

// new_leg receives the leg the call created and is left as it was when none
// was; preference: only dial-plan rules of higher preference are tried
// (INT32_MIN: all); cell: the new leg goes to a cell phone.
void call_outbound_trunk(dial_result& result, int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                         const str& number, int32_t preference, bool cell);

// Null in the program; a test sets it to decide the outcome.
extern dial_result (*call_outbound_trunk_hook)(int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                                               const str& number, int32_t preference, bool cell);
