// The outcome of one dialling attempt, shared by the outbound trunk call and
// the dial-plan evaluation: 0 started, 5 handed to the user dialling, other
// codes refusals and failures (pbx/trunks/outbound_trunk_call.h lists them);
// text only with code 6 from the dial plan. Plain value, any thread.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct dial_result {
  int32_t code = 0;
  str text;
};
