// Script events the account code raises: the phone-model check-sync text
// and the revocation of an account's emergency location.
//
// Stand-in until scripting exists: jsCheckSync answers a fixed event text and
// the location revocation only clears the `location` cell. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include "foundation/str.h"

str jsCheckSync(const str& user_agent, bool reboot);
void revoke_user_location(int32_t domain, int32_t account);
