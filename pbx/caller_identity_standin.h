// The names under which accounts and domains appear in caller identities
// and lists.
//
// Stand-in until registrations and caller identity exist: only the domain's
// primary name, read straight from its row. Control side (ctrl_run_mutex
// held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Column name of the domain's row; the empty str for an unknown id.
str domain_name(int32_t domain_id);
