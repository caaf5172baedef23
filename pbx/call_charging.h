// Prepaid charging of calls.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/decimal_standin.h"

// One tick; leg: where the next tick is armed; channel: the leg's id cell.
void charge_tick(uint32_t cobj, uint32_t leg, const str& channel, const decimal& amount, bool first, bool answered);
