#include "server/call_port/port_log.h"

void port_log(int category, int level, int32_t domain_id, const str& text) {
  if (should_log(category, level)) log_add_message_global(category, level, 0, text, empty_str);
  if (domain_id > 0 && should_log_domain(category, level, domain_id))
    log_add_message_domain(category, level, domain_id, text, empty_str);
}
