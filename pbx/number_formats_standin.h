// Numbers in the numbering plan of a trunk.
//
// Stand-in until the number formats by numbering plan exist: the number
// comes back unchanged; tests see each conversion asked for through
// trunk_context_number_observer, null in the program.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

str trunk_context_number(int32_t trunk, const str& number);

extern void (*trunk_context_number_observer)(int32_t trunk, const str& number);
