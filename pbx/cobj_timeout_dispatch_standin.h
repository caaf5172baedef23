// Running a due call-object time-out in the kind that owns the call.
//
// Stand-in until the dispatch into the call-object kinds exists: it logs
// "Call %d: Timeout type=%s arg1=%s arg2=%d", runs the charging tick of
// a "tocrg" entry and hands every entry to an observer that tests install
// (null in the program); no kind runs. Callback
// thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*cobj_timeout_dispatch_observer)(int32_t cobj, int32_t leg, const str& type, const str& arg);

void dispatch_cobj_timeout(int32_t cobj, int32_t leg, const str& type, const str& arg);
