// The control side's answer to a new incoming call leg's policy request:
// whether it may go on and with which digest check (down kind 64).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"
#include "foundation/str.h"

// Posts kind 64; the maximum duration is the domain's. A refusal carries
// only the call id and accept "false".
void post_call_leg_policy(bool accept, bool from_trunk, int32_t domain_id, const str& call_id,
                          const str& auth_addresses, const str& realm, const credential_pairs& pairs);
