#include "pbx/registration_upkeep_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/user_accessors.h"

int32_t find_cfr_users(int32_t domain_id, const str& value) {
  if (value.empty()) return 0;
  int32_t found = 0;
  for (int32_t ext : extensions.select(col_extensions_cfr, value)) {
    const int32_t account = users.find2(col_users_type, str("extensions"), col_users_id, str::str_int(ext));
    if (account != 0 && user_domain(account) == domain_id && (found == 0 || account < found)) found = account;
  }
  return found;
}

void refresh_registration_credentials(int32_t) {}
