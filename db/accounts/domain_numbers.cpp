#include "db/accounts/domain_numbers.h"

#include "db/accounts/account_settings.h"
#include "db/schema/tables.h"
#include "foundation/str.h"
#include "pbx/trunks/trunk_setup.h"
#include "web/phone_number_standin.h"
#include "web/user_caches_standin.h"

namespace {

void update_alias_names(int32_t domain, const str& domain_text) {
  resultset ids = user_alias.select("domain", domain_text);
  for (int32_t id : ids) {
    str display = user_alias.get(id, "display");
    if (display.empty()) continue;
    str name = clean_phone_number(domain, display);
    if (name.empty()) continue;
    // A global number names one account system-wide; an alias that would
    // take a number already in use keeps its old name.
    if (name.at(0) == '+' && user_alias.find("name", name) != 0) continue;
    if (user_alias.get(id, "name") == name) continue;
    user_alias.set(id, "name", name, true, true);
  }
}

void update_adrbook_numbers(int32_t domain, const str& domain_text) {
  static const str* const pairs[][2] = {
      {&col_adrbook_display_number, &col_adrbook_number},
      {&col_adrbook_display_mobile, &col_adrbook_mobile},
      {&col_adrbook_display_fax, &col_adrbook_fax},
  };
  resultset ids = adrbook.select("domain", domain_text);
  for (int32_t id : ids) {
    for (const auto& pair : pairs) {
      str cleaned = clean_phone_number(domain, adrbook.get(id, *pair[0]));
      if (cleaned.empty() || adrbook.get(id, *pair[1]) == cleaned) continue;
      adrbook.set(id, *pair[1], cleaned, true, true);
    }
  }
}

void rebuild_missing_cells(const str& domain_text) {
  static const str type_extensions("extensions");
  static const str cell_dis("cell_dis");
  static const str cell_in("cell_in");
  resultset ids = users.select2("domain", domain_text, "type", type_extensions);
  for (int32_t account : ids) {
    if (cells.find("user", str::str_int(account)) != 0) continue;
    // Writing either list back rebuilds the account's cells rows from both.
    str dis = get_account_setting(account, cell_dis);
    if (!dis.empty()) set_account_setting(account, cell_dis, dis);
    str in = get_account_setting(account, cell_in);
    if (!in.empty()) set_account_setting(account, cell_in, in);
  }
}

}  // namespace

void update_domain_numbers(int32_t domain, bool refresh_trunks) {
  str domain_text = str::str_int(domain);
  update_alias_names(domain, domain_text);
  update_adrbook_numbers(domain, domain_text);
  adrbook_cache_invalidate_domain(domain);
  rebuild_missing_cells(domain_text);
  if (refresh_trunks) refresh_domain_trunks(domain);
}
