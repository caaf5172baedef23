// Stand-in until the call control's lookups exist: the trunk's one
// credential pair.
#include "pbx/call_lookup.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void get_trunk_reg_accounts(int32_t trunk, credential_pairs& out) {
  str user = trunks.get(trunk, col_trunks_reg_user);
  if (user.empty()) user = trunks.get(trunk, col_trunks_reg_account);
  out.emplace_back(user, trunks.get(trunk, col_trunks_reg_pass));
}
