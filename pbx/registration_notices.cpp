#include "pbx/registration_notices.h"

#include "bus/setting_numbers.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "foundation/log.h"
#include "mail/account_email_standin.h"
#include "mail/notification_standin.h"
#include "pbx/user_accessors.h"

void registration_status_notice(int32_t account, const str& text) {
  if (!is_extension(account)) return;
  const str how = get_account_setting(account, str("log_register"));
  if (how.is_number()) {
    const int level = how.trim_set(str(" \t")).to_int();
    const int32_t domain = user_domain(account);
    if (should_log(log_cat_register, level)) log_add_message_global(log_cat_register, level, domain, text, empty_str);
    if (domain > 0 && should_log_domain(log_cat_register, level, domain))
      log_add_message_domain(log_cat_register, level, domain, text, empty_str);
    return;
  }
  const bool admins = how.equals_cstring("email_admin") || how.equals_cstring("email_both");
  const bool user = how.equals_cstring("email_user") || how.equals_cstring("email_both");
  if (admins)
    send_system_notification(user_domain(account), reg_email_regstatus,
                             str::format("Registration status changed for %s", fmt_str(user_address(account))),
                             text, str());
  if (user) notify_extension_status(account, true, true);
}
