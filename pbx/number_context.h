// Numbers of incoming calls in a trunk's or the tenant's context.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"

// trunk 0: the tenant's context.
name_addr put_number_into_context(int32_t domain, int32_t trunk, const name_addr& address);
