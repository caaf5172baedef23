// Services of call routing that incoming calls use: emergency-number test,
// caller language and the move of a leg into a replaced call.
//
// Stand-in until those routing services exist: each does the least a caller
// relies on (noted per function). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The number (cleaned for the domain) is one of the domain's e911 entries;
// the same rule as dialling's emergency test.
bool is_emergency_number(int32_t domain, const str& number);
// The domain's lang_audio (number prefixes are not looked at).
str caller_language(int32_t domain, const str& number);
// The new leg joins the replaced leg's call object (when it is another one),
// the former call object is hung up with 486, and the new leg is answered.
void replace_call_leg(int32_t replaced, int32_t new_leg, bool flag);
