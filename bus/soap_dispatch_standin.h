// The control side's table of handlers of the up kinds, by kind number,
// that process_soap calls; filled at start-up by the program.
//
// Stand-in until the control-side dispatcher exists: the table alone.
// Callback thread, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

constexpr int soap_kind_count = 88;

// Null entries: the kind has no control-side handler.
extern void (*up_handlers[soap_kind_count])(const str& payload);
