// What call control asks of the auto attendant besides its kind's
// reactions: turning a call back into a plain two-party call.
//
// Stand-in until the auto attendant exists. Control side, ctrl_run_mutex
// held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Closes the call's phase, makes it an "attendant" call without owner, empties
// the kind columns is, if, i1 to i7, makes the leg its primary leg and stops
// music on hold on that leg.
void reset_cobj_to_attendant(int32_t cobj, int32_t leg);
// The music on hold a caller of the auto attendant hears when leg holds:
// the domain's source until the extensions' own choice is read.
void attendant_moh_source(int32_t leg, int32_t domain, str& source, str& seek, int32_t& volume, int32_t& row_id);
