// Handler of kind 65: carries the control side's decision about one call
// leg (its SIP state, prompts, conference, maximum duration, capture and
// proxy peer) into the leg, in the order the state change relies on.
//
// SIP timer thread, srv_run_mutex held (checked).
#pragma once

#include "foundation/str.h"

void soap_dialog_state_set(const str& payload);
