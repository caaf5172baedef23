// Running a due call-object time-out: the prepaid charging tick of a leg, or
// the time-out handler of the kind that owns the call.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "tocrg" runs charge_tick of the leg (argument "true": the call is
// answered); every other type is logged and handed to the call object's
// kind, chosen by its type; a kind without time-outs gets nothing.
void dispatch_cobj_timeout(int32_t cobj, int32_t leg, const str& type, const str& arg);
