// The progress stage of a call object as its owner sees it: waiting ("dw"),
// ringing ("dr") or talking ("dt"), with the time spent in each and on hold
// added up over the life of the call for its call record. Clearing the stage
// closes the current phase for the owner.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// An empty stage closes the open phase; a stage word other than the three
// opens a phase and moves the stage start but adds to no duration.
void cobj_set_state(int32_t cobj, const str& stage);
// The same at a given wall-clock time (ms since 1970).
void cobj_set_state_at(int32_t cobj, const str& stage, uint64_t now);
