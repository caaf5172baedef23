// The SPAM score of a trunk caller from its STIR/SHAKEN verification status
// (the "verstat" parameter of the caller's number), by the trunk's stir
// setting, and the removal of such parameters from the caller's numbers.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"

// score: replaced when the trunk's setting gives one. Both name-addrs lose
// the parameters of their number when the trunk has a stir setting.
void apply_stir_score(int32_t trunk, int32_t domain, str& score, name_addr& caller, name_addr& shown_caller);
