#include "db/accounts/adrbook_sync.h"

#include "db/schema/tables.h"
#include "web/phone_number_standin.h"
#include "web/user_caches_standin.h"

void adrbook_sync_contact(const str& domain, const str& account, const str& first,
                          const str& last, const str& office_number,
                          const str& mobile_number) {
  // Of several entries with the contact's names the newest receives it.
  int32_t row = 0;
  resultset ids = adrbook.select2(col_adrbook_domain, domain, col_adrbook_user, account);
  for (int32_t id : ids)
    if (adrbook.get(id, col_adrbook_first) == first && adrbook.get(id, col_adrbook_name) == last)
      row = id;

  if (row == 0) {
    row = adrbook.create_row(false);
    if (row == 0) return;
    adrbook.set(row, col_adrbook_domain, domain, false, false);
    adrbook.set(row, col_adrbook_user, account, false, false);
    adrbook.set(row, col_adrbook_first, first, false, false);
    adrbook.set(row, col_adrbook_name, last, false, false);
  }

  const int32_t domain_id = domain.to_int();
  const str& shown = office_number.empty() ? mobile_number : office_number;
  adrbook.set(row, col_adrbook_display_number, shown, false, false);
  adrbook.set(row, col_adrbook_number, clean_phone_number(domain_id, shown), false, false);
  adrbook.set(row, col_adrbook_mobile, clean_phone_number(domain_id, mobile_number), false, false);
  adrbook.save_row(row, true);
  // A changed entry makes the account's cached listing stale as much as a
  // new one does.
  adrbook_cache_invalidate(account.to_int());
}
