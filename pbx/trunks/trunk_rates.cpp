#include "pbx/trunks/trunk_rates.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/str_util.h"
#include "mail/notification_standin.h"
#include "pbx/rates_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"

void check_rate_and_credit(dial_result& result, int32_t domain, int32_t account, int32_t trunk, bool report_missing,
                           const str& number, const str& destination, decimal& connect, int32_t& seconds,
                           decimal& price, str& rate_name) {
  result = dial_result{};
  if (!rate_lookup(domain, report_missing, number, connect, seconds, price, rate_name)) {
    if (report_missing)
      log_routing(domain, log_cat_trunk, 5, [&] {
        return str::format("No rate found for destination %s on trunk %s", fmt_str(destination),
                           fmt_str(trunks.get(trunk, col_trunks_name)));
      });
    result.code = 2;
    return;
  }
  if (account_has_credit(account, connect.add(price))) return;
  log_routing(domain, log_cat_trunk, 5, [&] {
    return str::format("Extension %s has not enough credit for destination %s on trunk %s", fmt_str(user_name(account)),
                       fmt_str(destination), fmt_str(trunks.get(trunk, col_trunks_name)));
  });
  static const str subject("Not enough credit to place the call");
  str body = str::format("Not enough credit to place call from %s to %s.", fmt_str(user_address(account)),
                         fmt_str(domain_local_number(domain, number)));
  send_system_notification(domain, reg_email_low_credit, subject, wrap_lines(body, 72), str());
  result.code = 3;
}
