#include "pbx/attendant_support_standin.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/dial_checks.h"
#include "provisioning/phone_display_standin.h"

int32_t mailbox_prefix_account(int32_t domain, const str& number, int32_t& message_index, int32_t caller) {
  message_index = 0;
  const str prefix = domains.get(domain, col_domains_mb_prefix);
  if (!begins_with(number, prefix)) return 0;
  const str rest = number.substr_from(prefix.length());
  const int32_t star = rest.find_char('*');
  const str name = star >= 0 ? rest.left(star) : rest;
  if (star >= 0) message_index = rest.substr_from(star + 1).to_int();
  if (name.empty()) return is_extension(caller) ? caller : 0;
  const int32_t account = find_account(domain, name);
  return is_extension(account) ? account : 0;
}

void set_dnd(int32_t extension, const str& state) { set_account_setting(extension, str("dnd"), state); }
