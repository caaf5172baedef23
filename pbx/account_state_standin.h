// What the account list needs of call handling: do-not-disturb and the state of a service flag.
//
// Stand-in until routing, the attendant and the star codes exist: each reads
// the stored settings directly, without schedules, permissions or ACD and
// hotel rules. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Whether the account is in do-not-disturb for the caller (0: no caller):
// its setting `dnd` is "true".
bool extension_dnd_active(int32_t account_id, int32_t caller_id);
// "true" while the service flag's `state` is "true", else "false"; an account
// that is no service flag gives "false" and a log line.
str service_flag_active(int32_t account_id);
