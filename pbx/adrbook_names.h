// The name under which an address-book entry is shown: the one rule for
// every place that shows a number with its address-book name.
//
// No state; control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// First name, a blank and last name; either alone when the other is empty;
// else the company. Empty for an entry with neither (or no such row). The
// cells are taken as they stand: no trimming, a cell of blanks counts.
str adrbook_display_name(int32_t entry);
