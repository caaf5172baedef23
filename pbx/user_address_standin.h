// The address of an account as logs and notifications show it: primary
// name, "@", domain name.
//
// Stand-in until registrations and caller identity exist. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

str user_address(int32_t account);
