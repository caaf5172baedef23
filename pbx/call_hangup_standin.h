// Ending a call object from the control side.
//
// Stand-in until call control exists: no call ends; the request (call id,
// SIP code, reason) goes to an observer that tests install. Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include "foundation/str.h"

struct hangup_request {
  int32_t call;
  int32_t code;
  str reason;
};

// Sees every request. Null in the program, which records nothing; a test
// sets it to observe the calls.
extern void (*hangup_call_observer)(const hangup_request& request);

void hangup_call(int32_t call, int32_t code, const str& reason, bool flag);
