#include "pbx/user_identity_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/account_state_standin.h"
#include "pbx/user_accessors.h"

str get_user_ani(int32_t account) {
  const str own = get_account_setting(account, str("ani"));
  if (!own.empty()) return own;
  return domains.get(user_domain(account), str("ani"));
}

