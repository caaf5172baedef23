// Hot-desking lookup and the hand-over of an account's new credentials to
// its live registrations.
//
// Stand-in until registration upkeep exists: the lookup reads the
// extensions' cfr cells directly, and nothing is handed over. Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The first extension of the domain whose cfr (hot-desking) cell equals the
// value; 0 when none or for an empty value.
int32_t find_cfr_users(int32_t domain_id, const str& value);

void refresh_registration_credentials(int32_t account);
