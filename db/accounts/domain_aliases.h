// Replacing the whole list of a domain's names: the administrator sends the
// new list, whose first entry becomes the primary name. A name belongs to
// one domain at most.
//
// Stateless free functions over domains and domain_alias. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// "empty" (no name), "invalid" (a name, lower-cased, that is no valid domain
// name or belongs to another domain) or "ok". Nothing is written unless the
// answer is "ok"; names are stored lower-cased, a repeated name once.
str set_domain_aliases(int32_t domain_id, const std::vector<str>& names);

// True when no domain holds the name (compared as given), or when the first
// row holding it belongs to this domain.
bool domain_alias_available(int32_t domain_id, const str& name);
