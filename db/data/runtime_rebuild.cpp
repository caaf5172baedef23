// Rebuilding what the tables imply but memory alone holds.
#include "db/data/runtime_rebuild.h"

#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/time_text.h"
#include "mail/account_email_standin.h"
#include "pbx/dnd_expiry_standin.h"
#include "pbx/mailbox_events_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/user_accessors.h"
#include "server/access_list.h"

namespace {

const str& extensions_type() {
  static const str* text = new str("extensions");
  return *text;
}

void reset_extensions() {
  for (int32_t id = extensions.first(); id != 0; id = extensions.next(id)) {
    extensions.set(id, col_extensions_avail, str(), false, true);
    extensions.set(id, col_extensions_extts, str(), false, true);
    const int32_t account =
        users.find2(col_users_id, str::str_int(id), col_users_type, extensions_type());
    register_account_email_addresses(account, extensions.get(id, col_extensions_email_address));
    restore_dnd_expiry(account);
  }
}

void rebuild_pickup_groups() {
  const resultset accounts = users.select(col_users_type, extensions_type());
  for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
    update_pickup_groups(user_domain(*it), *it);
}

void reset_trunks() {
  for (int32_t id = trunks.first(); id != 0; id = trunks.next(id))
    trunks.set(id, col_trunks_status, str(), false, true);
}

void rebuild_access_list() {
  for (int32_t id = accesslist.first(); id != 0; id = accesslist.next(id))
    access_manual_add_row(accesslist.get(id, col_accesslist_adr), accesslist.get(id, col_accesslist_mask),
                          accesslist.get(id, col_accesslist_type), id);
}

}  // namespace

void rebuild_registration_expiry(uint64_t now_wall_ms, uint64_t now_mono_ns) {
  // The walk steps past a row deleted under it.
  for (int32_t id = registrations.first(); id != 0; id = registrations.next(id)) {
    if (registrations.get(id, col_registrations_date).empty()) continue;
    const str expiry = registrations.get(id, col_registrations_ad);
    if (expiry.empty()) {
      delete_registration(id);
      continue;
    }
    const int64_t left_ms =
        static_cast<int64_t>(parse_time_ms(expiry)) - static_cast<int64_t>(now_wall_ms);
    const int64_t left_s = left_ms / 1000;  // truncated towards zero
    if (left_s < 1) {
      delete_registration(id);
      continue;
    }
    const uint64_t due = now_mono_ns + static_cast<uint64_t>(left_s) * 1000000000ull;
    registrations.set(id, col_registrations_date, time_to_hex(due), false, true);
  }
}

void rebuild_runtime_state() {
  rebuild_registration_expiry(now_ms(), now_ns());
  regidx.clear();
  reset_extensions();
  rebuild_pickup_groups();
  reset_trunks();
  rebuild_access_list();
  rebuild_sani_index();
}
