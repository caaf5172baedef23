// Stand-in until the call control's lookups exist: the trunk's one
// credential pair; the first other leg not terminated; every extension may
// take a call; no credentials, no capture.
#include "pbx/call_lookup.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void get_trunk_reg_accounts(int32_t trunk, credential_pairs& credentials) {
  str user = trunks.get(trunk, col_trunks_reg_user);
  if (user.empty()) user = trunks.get(trunk, col_trunks_reg_account);
  credentials.emplace_back(user, trunks.get(trunk, col_trunks_reg_pass));
}

int32_t find_active_leg(int32_t cobj, int32_t leg) {
  const int32_t skip = leg != 0 ? leg : cobjs.get(cobj, col_cobjs_leg).to_int();
  int32_t found = 0;
  for (int32_t id : legs.select(col_legs_ref, str::str_int(cobj)))
    if (id != skip && legs.get(id, col_legs_state) != str("terminated") && (found == 0 || id < found)) found = id;
  return found;
}

bool extension_can_take_call(int32_t, bool, bool, bool) { return true; }

void set_dialog_credentials_from_trunk(const str&, const str&) {}

bool trunk_capture_active(int32_t) { return false; }
