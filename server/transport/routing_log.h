// The log lines of SIP reception and routing that belong to a domain: into
// the system log, marked with the domain, and into the domain's own log
// when the domain is above 0. The text is made only when one of the two
// takes the line. Any server thread.
#pragma once

#include <cstdint>

#include "foundation/log.h"
#include "foundation/str.h"

template <class Make>
void log_for_domain(int category, int level, int32_t domain, Make make_text) {
  const bool system = should_log(category, level);
  const bool own = domain > 0 && should_log_domain(category, level, domain);
  if (!system && !own) return;
  const str text = make_text();
  if (system) log_add_message_global(category, level, domain, text, empty_str);
  if (own) log_add_message_domain(category, level, domain, text, empty_str);
}

// A line of the system log without a domain.
template <class Make>
void log_system(int category, int level, Make make_text) {
  if (should_log(category, level)) log_add_message_global(category, level, 0, make_text(), empty_str);
}
