#include "pbx/soap/app_wakeup_standin.h"

#include "foundation/log.h"

void (*app_wakeup_observer)(int32_t domain, const str& token, const str& message, const str& call_id,
                            const str& number, const str& name) = nullptr;

void send_app_wakeup(int32_t domain, const str& token, const str& message, const str& call_id,
                     const str& number, const str& name) {
  if (token.empty()) return;
  const bool system = should_log(log_cat_general, 7);
  const bool in_domain = domain > 0 && should_log_domain(log_cat_general, 7, domain);
  if (system || in_domain) {
    str line = str::format("App wakeup for call with %s %s and token %s", fmt_str(name), fmt_str(number),
                           fmt_str(token));
    if (system) log_add_message_global(log_cat_general, 7, 0, line, empty_str);
    if (in_domain) log_add_message_domain(log_cat_general, 7, domain, line, empty_str);
  }
  if (app_wakeup_observer) app_wakeup_observer(domain, token, message, call_id, number, name);
}
