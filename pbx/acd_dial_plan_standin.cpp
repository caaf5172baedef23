#include "pbx/acd_dial_plan_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

int32_t acd_dial_plan(int32_t, int32_t acd, int32_t domain) {
  const str own = get_account_setting(acd, str("dial_plan"));
  if (!own.empty()) return own.to_int();
  return domains.get(domain, col_domains_default_dialplan).to_int();
}
