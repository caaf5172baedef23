// Ending a call object from the control side.
//
// Stand-in until call control exists: the request is only recorded (call id,
// SIP code, reason) so that callers can be checked. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct hangup_request {
  int32_t call;
  int32_t code;
  str reason;
};

extern std::vector<hangup_request> hangup_requests;

void hangup_call(int32_t call, int32_t code, const str& reason, bool flag);
