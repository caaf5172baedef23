// A new call leg taking another party's place in an existing call: the leg
// an INVITE with Replaces names and the takeover of its call, and whether a
// leg may be connected to another leg's call (the connect star code).
//
// Control side, within the routing of one call; ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The leg of the domain whose cid is the Call-ID; else, among the call
// objects of the domain whose id is the Call-ID, the first of their legs
// that is not inbound. 0 when none. Only the domain's own calls are found,
// so a phone cannot reach into another tenant's call by its Call-ID.
int32_t find_replaced_leg(int32_t domain, const str& call_id);

// The new leg leaves its call object for the replaced leg's one: its former
// call object is hung up with 486, the leg is answered (200) and the call
// it joined treats it as a leg that answered. Nothing happens when both
// legs already share a call object or the replaced leg has none.
void take_over_replaced_call(int32_t replaced, int32_t new_leg);

// Whether the dialling leg may be connected to the target leg: both calls
// exist and are of the same domain, and when the target's call is an ACD
// call the target leg's
// extension is an agent of the ACD or holds the "acd" permission towards
// it (logged when it does not).
bool acd_connect_permitted(int32_t leg, int32_t target);
