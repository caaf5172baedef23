// Test seam of the dialling stand-in: null in the program.
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*dial_number_observer)(int32_t user, int32_t dial_plan, int32_t cobj, const str& number);
