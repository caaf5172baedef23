// CO lines of the trunks (table colines): their release when a call leg
// goes.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Frees the CO lines that the leg occupied: clears their user, ts and leg
// cells (the last write saves the row).
void release_leg_co_lines(int32_t leg);
