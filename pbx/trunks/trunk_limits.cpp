#include "pbx/trunks/trunk_limits.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "mail/notification_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"

void count_trunk_calls(int32_t domain, int32_t& total, int32_t& inbound, int32_t& outbound) {
  for (int32_t call : cobjs.select(col_cobjs_domain, str::str_int(domain)))
    for (int32_t leg : legs.select(col_legs_ref, str::str_int(call))) {
      if (legs.get(leg, col_legs_trunk).empty()) continue;
      ++total;
      if (legs.get(leg, col_legs_inbound).equals_cstring("true")) ++inbound;
      else ++outbound;
    }
}

void check_trunk_call_threshold(int32_t domain, int32_t total, int32_t inbound, int32_t outbound) {
  const str threshold = domains.get(domain, col_domains_max_trunk_notify);
  // Text that is no number reads as 0, so such a setting notifies always.
  if (threshold.empty() || total < threshold.to_int64()) return;
  static const str subject("Trunk call threshold");
  str text = str::format("Domain %s has reached %d trunk calls (threshold is %s, inbound %d, outbound %d)",
                         fmt_str(domain_name(domain)), fmt_int(total), fmt_str(threshold), fmt_int(inbound),
                         fmt_int(outbound));
  send_system_notification(domain, reg_email_trunk_calls, subject, text, str());
}

bool trunk_call_limit_ok(int32_t domain) {
  const str ceiling = domains.get(domain, col_domains_max_trunk_calls);
  if (ceiling.empty()) return true;
  int32_t total = 0, inbound = 0, outbound = 0;
  count_trunk_calls(domain, total, inbound, outbound);
  check_trunk_call_threshold(domain, total + 1, inbound, outbound);
  if (static_cast<int64_t>(total) + 1 <= ceiling.to_int64()) return true;
  log_routing(domain, log_cat_general, 7, [&] {
    return str::format("Domain %s has already %d trunk calls, rejecting additional outbound call because of maximum %s",
                       fmt_str(domain_name(domain)), fmt_int(total), fmt_str(ceiling));
  });
  return false;
}
