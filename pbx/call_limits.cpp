#include "pbx/call_limits.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "pbx/trunks/trunk_limits.h"

namespace {

// A ceiling's text read as a number; text that is no number is 0, which
// refuses every additional call.
int64_t ceiling(const str& text) { return text.to_int(); }

}  // namespace

bool check_call_limits(int32_t domain, int32_t additional, bool trunk) {
  const str system_max = ctrl_read_registry(reg_max_calls);
  const int64_t all = cobjs.row_count();
  if (!system_max.empty() && all + additional > ceiling(system_max)) {
    log_routing(domain, log_cat_general, 7, [&] {
      return str::format("System has already %d calls, rejecting additional %d calls because of maximum %s",
                         fmt_int(static_cast<int>(all)), fmt_int(additional), fmt_str(system_max));
    });
    return false;
  }
  const str domain_max = domains.get(domain, col_domains_max_calls);
  if (!domain_max.empty()) {
    const int64_t own = cobjs.count(col_cobjs_domain, str::str_int(domain));
    if (own + additional > ceiling(domain_max)) {
      log_routing(domain, log_cat_general, 7, [&] {
        return str::format("Domain %s has already %d calls, rejecting additional %d calls because of maximum %s",
                           fmt_str(domain_name(domain)), fmt_int(static_cast<int>(own)), fmt_int(additional),
                           fmt_str(domain_max));
      });
      return false;
    }
  }
  const str trunk_max = trunk ? domains.get(domain, col_domains_max_trunk_calls) : str();
  if (trunk_max.empty()) return true;
  int32_t total = 0, inbound = 0, outbound = 0;
  count_trunk_calls(domain, total, inbound, outbound);
  check_trunk_call_threshold(domain, total + additional, inbound, outbound);
  if (static_cast<int64_t>(total) + additional > ceiling(trunk_max)) {
    log_routing(domain, log_cat_general, 7, [&] {
      return str::format("Domain %s has already %d trunk calls, rejecting additional call because of maximum %s",
                         fmt_str(domain_name(domain)), fmt_int(total), fmt_str(trunk_max));
    });
    return false;
  }
  return true;
}
