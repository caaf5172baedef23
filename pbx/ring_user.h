// Ringing the phones of an account for a call, and ending the legs that
// still ring once one has answered. (Only what call control's response
// handling needs is declared here.)
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

// Ends the other ringing legs of the call (not the primary leg, not the
// answering leg, not legs a Teams client holds) with 1487, which the server
// answers as 487 "cancel elsewhere", and cancels the call's time-outs.
void cancel_ringing_legs(int32_t cobj, int32_t primary_leg, const str& primary_port, int32_t answering_leg,
                         const call_response& response);
