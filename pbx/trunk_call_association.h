// Whose call a trunk call is: a call over a trunk may come from an
// extension's own user, calling from the cell phone registered for the
// extension or, through a Teams trunk, from the extension's Teams client.
// Routing then treats the call as that extension's call.
//
// Reads tables only. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The extension the call belongs to, 0 for none: a cell-phone number of an
// extension of the domain (when the domain trusts caller numbers), else on
// a Teams trunk the caller number or a first-level History-Info entry as
// the name of a Teams extension.
int32_t associate_call_with_extension(int32_t domain, const str& caller_number, int32_t trunk,
                                      const std::vector<str>& history);
