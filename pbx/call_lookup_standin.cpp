#include "pbx/call_lookup.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void get_trunk_reg_accounts(int32_t trunk, credential_pairs& credentials) {
  str user = trunks.get(trunk, col_trunks_reg_user);
  if (user.empty()) user = trunks.get(trunk, col_trunks_reg_account);
  credentials.emplace_back(user, trunks.get(trunk, col_trunks_reg_pass));
}
