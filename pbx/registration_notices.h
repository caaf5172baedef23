// Telling somebody that an extension's registration state changed: a log
// line at the extension's chosen level, a notification to the domain's
// administrators, or the status report to the extension's own user, as its
// setting log_register says. Callers make the text.
//
// No state; control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void registration_status_notice(int32_t account, const str& text);
