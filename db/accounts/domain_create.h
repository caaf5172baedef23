// Creating a tenant: a `domains` row with its defaults (star codes,
// generated provisioning credentials, mailbox and call-forward timers) and
// one `domain_alias` row per name. The SOAP and REST administration
// interfaces call it and pass its one-word answer on.
//
// Writes the global tables `domains` and `domain_alias`; control side only
// (ctrl_run_mutex held), so the check for taken names and the writes cannot
// interleave with another creation.
#pragma once

#include <vector>

#include "foundation/str.h"

// "empty" (no name), "name" (a name that is no valid domain name),
// "exists" (a name some domain already holds) or "ok". Nothing is written
// unless the answer is "ok". Names are stored in lower case; the first one
// becomes the domain's primary name.
str create_domain(const std::vector<str>& names);
