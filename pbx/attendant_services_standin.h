// What call control asks of the auto attendant besides its kind's
// reactions: the provisional code the caller hears while phones ring, and
// turning a call back into a plain two-party call.
//
// Stand-in until the auto attendant exists. Control side, ctrl_run_mutex
// held.
#pragma once

#include <cstdint>

// 180 when the ring180 setting is "true" (the trunk's for a trunk leg, the
// system's for other legs), else 183. Defined with the auto attendant's kind.
int32_t ringing_response_code(int32_t leg);
// Closes the call's phase, makes it an "attendant" call without owner, empties
// the kind columns is, if, i1 to i7, makes the leg its primary leg and stops
// music on hold on that leg.
void reset_cobj_to_attendant(int32_t cobj, int32_t leg);
