#include "pbx/user_identity_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/account_state_standin.h"
#include "pbx/caller_identity_standin.h"
#include "pbx/registrations_standin.h"

str user_name_addr(int32_t account, const str&) {
  const str name = user_name(account);
  if (name.empty()) return str();
  name_addr out(uri::uri_from_fields(str("sip"), name, domain_name(user_domain(account)), str()));
  const str display = user_display_name(account);
  if (!display.empty()) out.set_display_name(display);
  return out.compose();
}

str get_user_ani(int32_t account) {
  const str own = get_account_setting(account, str("ani"));
  if (!own.empty()) return own;
  return domains.get(user_domain(account), str("ani"));
}

