// Small tests that call routing and the call-object kinds ask before they
// redirect or place a call: the redirection limit, whether an extension is
// on a trunk call, whether a dialled text is a feature code or an emergency
// number, and the prefix test the feature codes use.
//
// Control side, ctrl_run_mutex held (begins_with is pure).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// False for an empty prefix and for a text shorter than the prefix.
bool begins_with(const str& text, const str& prefix);
// True when the call must not be redirected again; otherwise counts one
// more redirection in the call's `loop` and answers false.
bool check_redirection_limit(int32_t cobj);
bool extension_has_trunk_leg(int32_t account);
// A star code, one of the domain's feature codes (an empty code matches
// nothing, not even an empty text), or one of its emergency numbers (then
// `position` receives the number's place in the list).
bool is_special_dial(int32_t domain, const str& text, int32_t& position);
