// One log line of the call routing: into the system log with the domain id
// and, for a domain above 0, into that domain's log. The text is made only
// when one of the two takes it, so callers pass a maker, not a text.
//
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/str.h"

template <typename Make>
void log_routing(int32_t domain, int category, int level, Make make) {
  bool system = should_log(category, level);
  bool own = domain > 0 && should_log_domain(category, level, domain);
  if (!system && !own) return;
  str text = make();
  if (system) log_add_message_global(category, level, domain, text, empty_str);
  if (own) log_add_message_domain(category, level, domain, text, empty_str);
}
