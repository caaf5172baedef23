// Log lines about one call leg: to the system log and, when the leg has a
// domain, to that domain's log as well. The text is built only when one of
// the two logs takes the level.
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/str.h"

// True when either log would take a line of that category and level.
inline bool port_should_log(int category, int level, int32_t domain_id) {
  return should_log(category, level) ||
         (domain_id > 0 && should_log_domain(category, level, domain_id));
}

void port_log(int category, int level, int32_t domain_id, const str& text);
