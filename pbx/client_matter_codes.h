// Client matter codes: the billing tag of a call (`cobjs` `cmc`), given
// while the call runs or made up by an ACD's rule, and carried into the
// call record and the recording names.
//
// A recording started before the code was known holds "%cmc%" in its file
// name; setting the code renames it. In a name the code loses "/", "\",
// ".." and control characters, and a name that would leave "recordings/"
// is not renamed, so a caller-given code cannot move a file.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

void set_client_matter_code(uint32_t cobj, const str& code);

// Rule "R<n>": n random digits no address-book entry of the domain carries
// (20 tries, then the last one anyway); "A<w>": the domain's counter
// `last_cmc` plus 1, zero-padded to w digits and stored. An empty rule sets
// nothing and answers empty; another first letter sets the empty code.
str generate_client_matter_code(uint32_t cobj, uint32_t domain, const str& rule);
