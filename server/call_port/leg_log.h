// Log lines of a call leg: into the system log, marked with the leg's
// domain, and into that domain's own log when the domain is above 0, each
// through its own level test. The text is made only when one of the two
// takes the line. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/str.h"

template <class Make>
void log_leg(int category, int level, int32_t domain, Make make_text, const str& extra = empty_str) {
  const bool system = should_log(category, level);
  const bool own = domain > 0 && should_log_domain(category, level, domain);
  if (!system && !own) return;
  const str text = make_text();
  if (system) log_add_message_global(category, level, domain, text, extra);
  if (own) log_add_message_domain(category, level, domain, text, extra);
}
