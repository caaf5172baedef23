// Dropping the certificates of host names through the certificate script
// (acme.js, operation "delete"), one request per name, in order.
//
// Stand-in until the scripting subsystem exists: no script runs; the names
// are kept in acme_deleted_names, newest last. Control side (ctrl_run_mutex).
#pragma once

#include <vector>

#include "foundation/str.h"

extern std::vector<str> acme_deleted_names;

// An empty list does nothing.
void acme_domain_delete(const std::vector<str>& names);
