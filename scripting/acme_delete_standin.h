// Dropping the certificates of host names through the certificate script
// (acme.js, operation "delete"), one request per name, in order.
//
// Stand-in until the scripting subsystem exists: no script runs. Tests
// observe the requests through on_acme_domain_delete, null unless a test
// installs its own. Control side (ctrl_run_mutex).
#pragma once

#include <vector>

#include "foundation/str.h"

// An empty list does nothing.
void acme_domain_delete(const std::vector<str>& names);

// Observer of every non-empty request; null by default.
extern void (*on_acme_domain_delete)(const std::vector<str>& names);
