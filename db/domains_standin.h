// Looking up a domain (tenant) by one of its names, for code that must know
// whether a name the outside world gives belongs to this system: the TLS
// server accepts a Client Hello for any such name.
//
// Stand-in until the domains subsystem exists: the names live in a small
// map here instead of the indexed domain_alias table, and the fallback to
// the domain holding "localhost" is kept. Control side: callers hold
// ctrl_run_mutex, or run during start-up before the threads start.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// Lower-case domain name or alias to domain id.
extern std::map<str, int32_t> domain_aliases;

// The domain id of a name or alias (any case); the domain holding the alias
// "localhost" when no domain holds the name; 0 for the empty name or when
// neither exists.
int32_t find_domain(const str& name);
