#include "pbx/account_state_standin.h"

#include "db/accounts/account_settings.h"
#include "db/schema/tables.h"
#include "foundation/log.h"

bool extension_dnd_active(int32_t account_id, int32_t) {
  return get_account_setting(account_id, str("dnd")).equals_cstring("true");
}

str service_flag_active(int32_t account_id) {
  if (!users.get(account_id, str("type")).equals_cstring("srvflags")) {
    if (should_log(log_cat_general, 4)) {
      log_add_message_global(log_cat_general, 4, 0,
                             str::format("Account %d is not a service flag", fmt_int(account_id)),
                             empty_str);
    }
    return str("false");
  }
  const int32_t row = users.get(account_id, str("id")).to_int();
  return srvflags.get(row, str("state")).equals_cstring("true") ? str("true") : str("false");
}
