// The routing of an accepted incoming call.
//
// Stand-in until call routing exists: the record goes to an observer that
// tests install, and nothing is decided. Control side only
// (ctrl_run_mutex held).
#pragma once

#include "pbx/incoming_call.h"

void route_user_call(incoming_call_info& call);

// Null in the program; tests set it.
extern void (*route_user_call_observer)(const incoming_call_info& call);
