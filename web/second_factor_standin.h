// Whether a login needs no further factor.
//
// Stand-in until the REST API core exists: only the empty code is judged.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// With the empty code: true when the setting two_step_auth is empty, or
// when the account's web_pass is 16 characters of letters, digits and
// "!$+#*_-" with at least 9 different ones. Any other code: false.
bool check_second_factor(int32_t account, const str& code, bool flag);
