// The caller-ID rules of a trunk call: which number (ANI) and caller name an
// outgoing call presents.
//
// Stand-in until the caller-ID rule sets exist: the account's ANI
// (get_user_ani) and display name, when the account has an ANI; no rule set
// of the trunk is read. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when a rule yielded a number; number and display are written only then.
bool apply_ani_rules(int32_t domain, int32_t account, int32_t trunk, int32_t cobj, bool emergency, bool clip,
                     bool fax, const str& called, str& number, str& display);
