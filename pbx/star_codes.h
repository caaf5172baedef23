// Feature codes dialled by an extension: the return-call and redial codes,
// intercom, calling an extension's cell phone, speed dial, the hand-over of
// emergency numbers, and the star-code handler with its own codes (retrieve
// from a park orbit, pickup, moving a trunk call from the cell phone,
// connecting to a leg). What is a feature code but not handled here goes to
// the star-code kind of the call object.
//
// The domain's codes are cells `code_<feature>` of its row; an empty code is
// not configured and never matches.
//
// Control side, ctrl_run_mutex held, inside dial_number.
#pragma once

#include <cstdint>

#include "foundation/str.h"

enum class feature_outcome {
  handled,      // a kind (or another call) has the call now: dialling stops
  replaced,     // dial `number` instead of the code
  not_handled,  // route the dialled number as it is
};

struct feature_result {
  feature_outcome outcome = feature_outcome::not_handled;
  str number;  // the replacement, for feature_outcome::replaced
};

// The feature path of dialling for an extension `user` that dialled `code`
// on call `cobj` with primary leg `leg`; `emergency_index` is the code's
// place in the domain's emergency list, -1 when it is none.
feature_result dial_feature_code(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code,
                                 int32_t emergency_index);

// True when the code was handled (the call object is owned by a kind, or
// the leg joined another call); false for the empty code and for a code
// that matches no star code.
bool handle_star_code(int32_t cobj, int32_t leg, int32_t user, int32_t domain, const str& code);

// True when the number begins with one of the domain's star-code settings
// (the feature codes that the star-code kind carries out).
bool is_star_code(int32_t domain, const str& number);
