// The leg an INVITE with Replaces names.
//
// Stand-in until the routing services exist, with the rule a takeover needs:
// only a dialog of the caller's domain, only when the Replaces tags match.
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The leg whose cid is the Call-ID in a call object of the domain; else,
// among the domain's call objects whose id is the Call-ID, the first leg
// that is not inbound. Both tags must be given (RFC 3891), and a tag the
// leg row records (the tag of its from or to) must be the one Replaces
// names for that side: to-tag our local tag, from-tag the remote one.
// 0 when nothing qualifies.
int32_t find_replaced_leg(int32_t domain, const str& call_id, const str& to_tag, const str& from_tag);
