// Call objects and call legs: one row of table cobjs per call the PBX side
// handles, one row of table legs per SIP dialogue of it (the schema declares
// both, refuses writes to missing rows, stores them only while
// write_cobjs_to_fs / write_legs_to_fs is "true", and start-up empties
// them). Call control passes row ids, never pointers, so a late report for a
// call already gone finds nothing and does nothing.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

bool cobj_exists(int32_t cobj);
bool leg_exists(int32_t leg);
// The call's domain id; 0 when the cell is empty or the row is gone.
int32_t cobj_domain(int32_t cobj);

// The current wall-clock time as call and leg rows store it ("%d.%03d").
str call_time_now();

// A call-control log line in the system log and, for a domain above 0, in
// the domain's log (each only when its level admits it). Callers test
// should_log first when the text costs something to make.
void log_call(int32_t domain, int category, int level, const str& text);
