// Night mode of a domain: calls from outside go elsewhere (a night attendant,
// a mailbox, a cell phone) while a service flag says so, or always.
//
// The domain's `flag` cell holds the conditions and its `night` cell the
// destinations, each a list of words separated by single blanks; the n-th
// destination belongs to the n-th condition. A condition is "#t" (always),
// the name of a service-flag account (while it is active) or "#n" and such a
// name (while it is not active).
//
// Control thread, ctrl_run_mutex held; reads tables, writes nothing.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The cleaned destination of the first condition that holds; empty when none
// does. An empty word on either side skips its position; pairs beyond the
// shorter list are never looked at.
str night_mode_destination(int32_t domain_id, const str& conditions, const str& destinations);
