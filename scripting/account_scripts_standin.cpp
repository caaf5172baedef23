#include "scripting/account_scripts_standin.h"

#include "db/schema/tables.h"

str jsCheckSync(const str&, bool reboot) {
  return reboot ? str("check-sync;reboot=true") : str("check-sync");
}

void revoke_user_location(int32_t, int32_t account) {
  if (!users.row_exists(account)) return;
  users.set(account, "location", str(), true, true);
}

