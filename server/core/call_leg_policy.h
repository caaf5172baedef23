// Handler of kind 64: the control side's authentication policy for an
// incoming call leg, after which the requests the leg held for it are
// processed. A refused leg is answered 403 and its port released.
//
// SIP timer thread, srv_run_mutex held (taken by the queue drain; only
// lookup_index checks it).
#pragma once

#include "foundation/str.h"

void soap_call_leg_policy(const str& payload);
