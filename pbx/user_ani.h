// The one caller number an account presents where no trunk, call or
// destination is known (dialling, call control, conference invitations,
// the ACD list of an agent): an agent that uses its ACD's dial plan presents
// the ACD's number, any other account its own, an account without a number
// the domain's.
//
// Control side (ctrl_run_mutex held); reads only, no state.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The first plain entry of the ACD's, else the account's, else the domain's
// number list, cleaned for the account's domain; empty when none. A list
// that is not empty is used even when it holds no plain entry.
str get_user_ani(int32_t account);

// The cleaned first entry of the number list that is bound to no trunk or
// prefix (no ":"), even when it cleans to nothing; empty when there is none.
str first_plain_ani(int32_t domain, const str& list);
