// CO lines of the trunks (table colines) as the dial plan needs them.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The trunk's lines that have their account, as "name[:type]" entries
// separated by one blank.
void co_line_list(int32_t trunk, str& out);
