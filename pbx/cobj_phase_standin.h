// Closing a call phase for the call object's owner: the owner's call log,
// the call action URL and the call-event notifications, made from the
// phase's durations and times.
//
// Stand-in until that share of call control exists: nothing is recorded;
// the call object goes to an observer that tests install (null in the
// program). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

extern void (*cobj_segment_observer)(int32_t cobj);

void finish_cobj_segment(int32_t cobj);
