// The caller-ID rules of an outgoing call: which number (ANI) and caller name
// the call presents, chosen per trunk by a rule set.
//
// A rule set is blank-separated rules; a rule is ":"-separated conditions
// ending in a placeholder that names the number's source (ani_numbers.h).
// Conditions ("!" negates, case-insensitive): from-trunk, from-cell,
// from-teams, from-ext, clip, fax, disa, hunt, acd; var=NAME sets the value
// that length=N, ge=, le=, gt=, lt= and eq= compare as text; any other word is
// a pattern the caller's account name must match (a service flag must also be
// active). The first rule whose conditions hold and whose placeholder gives a
// number decides. A trunk without its own rule sets, or no trunk, uses the
// defaults; an emergency call whose emergency rules find nothing falls back
// to the regular rules once.
//
// Control side (ctrl_run_mutex held); no state kept between calls.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True when a rule yielded a number; number and display are written only then.
// trunk and cobj 0 mean none; fax is handed on to the regular retry only
// (the fax condition reads the call object); called is the destination's
// global number or URI.
bool apply_ani_rules(int32_t domain, int32_t account, int32_t trunk, int32_t cobj, bool emergency, bool clip,
                     bool fax, const str& called, str& number, str& display);
