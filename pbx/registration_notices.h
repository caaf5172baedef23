// Registration status notices of extensions: a log line, a message to the
// domain's administrators or the extension's status report, as the
// extension's `log_register` setting asks. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void registration_status_notice(int32_t account, const str& text);
