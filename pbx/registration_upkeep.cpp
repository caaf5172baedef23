#include "pbx/registration_upkeep.h"

#include "bus/post_in_dialog.h"
#include "db/accounts/registrations.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "pbx/registration_credentials.h"
#include "pbx/user_accessors.h"
#include "pbx/user_contacts.h"

int32_t find_cfr_users(int32_t domain_id, const str& name) {
  // Every extension without hot desking has an empty cfr; an empty name
  // must not pick one of them.
  if (name.empty()) return 0;
  const str type("extensions");
  for (int32_t ext : extensions.select(col_extensions_cfr, name)) {
    const int32_t account = users.find2(col_users_type, type, col_users_id, str::str_int(ext));
    if (account != 0 && user_domain(account) == domain_id) return account;
  }
  return 0;
}

void push_registration_credentials(int32_t account) {
  if (account <= 0) return;
  const uint64_t now = now_ns();
  const resultset rows = registrations.select(col_registrations_fuser, str::str_int(account));
  if (rows.empty()) return;
  const str name = user_name(account);
  for (int32_t reg : rows) {
    if (!registration_is_live(reg, now)) continue;
    credential_pairs list;
    get_user_credentials(static_cast<uint32_t>(account), name, list);
    post_set_registration_credentials(registrations.get(reg, col_registrations_callid), list);
  }
}

void clear_user_registrations(int32_t account) {
  if (account <= 0) return;
  for (int32_t reg : registrations.select(col_registrations_tuser, str::str_int(account))) delete_registration(reg);
}
