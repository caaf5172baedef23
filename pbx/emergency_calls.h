// The domain's emergency numbers.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when the number equals an entry of the domain's e911 list in its
// cleaned form; index gets the entry's position then (unchanged otherwise).
bool find_emergency_number(int32_t domain, const str& number, int32_t& index);
