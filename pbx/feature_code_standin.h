// Which star-code features are active for an account, so that phone
// buttons carrying those codes can show them.
//
// Stand-in until the presence subsystem exists: nothing is kept. Control
// side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void set_feature_code_state(int32_t account, const str& star_code, bool active);
