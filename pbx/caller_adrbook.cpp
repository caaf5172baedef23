#include "pbx/caller_adrbook.h"

#include <ctime>
#include <vector>

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/name_addr.h"
#include "provisioning/phone_display_standin.h"
#include "system/domain_time_standin.h"
#include "web/user_caches_standin.h"

namespace {

constexpr int32_t sweep_budget = 10;

str today_plus(int64_t seconds) {
  const int64_t when = static_cast<int64_t>(std::time(nullptr)) + seconds;
  return local_date_yyyymmdd(static_cast<uint32_t>(when), ctrl_read_registry(reg_timezone));
}

// The first row of `user`'s book (empty user: the domain's shared book) with
// the number in number, mobile or fax.
int32_t find_in_book(const str& domain, const str& user, const str& number) {
  for (const str* column : {&col_adrbook_number, &col_adrbook_mobile, &col_adrbook_fax}) {
    const int32_t found = user.empty() ? adrbook.find3(*column, number, col_adrbook_domain, domain,
                                                       col_adrbook_user, str())
                                       : adrbook.find2(*column, number, col_adrbook_user, user);
    if (found > 0) return found;
  }
  return 0;
}

void drop_listings(uint32_t account, uint32_t domain) {
  if (account != 0) adrbook_cache_invalidate(static_cast<int32_t>(account));
  adrbook_cache_invalidate_domain(static_cast<int32_t>(domain));
}

}  // namespace

uint32_t add_caller_to_address_book(uint32_t cobj, uint32_t account, uint32_t domain, int32_t days) {
  const str from = cobjs.get(static_cast<int32_t>(cobj), col_cobjs_from);
  if (from.empty()) return 0;
  name_addr caller(from);
  const str raw = caller.get_uri().user_or_number();
  if (raw.empty()) return 0;
  const int32_t d = static_cast<int32_t>(domain);
  const str number = domain_global_number(d, raw);
  const str domain_text = str::str_unsigned(domain);
  const str account_text = account != 0 ? str::str_unsigned(account) : str();

  if (account != 0) {
    const int32_t own = find_in_book(domain_text, account_text, number);
    if (own > 0) return static_cast<uint32_t>(own);
  }
  const int32_t shared = find_in_book(domain_text, str(), number);
  if (shared > 0) return static_cast<uint32_t>(shared);

  const str expires = days <= 0 ? str() : today_plus(static_cast<int64_t>(days) * 86400);
  // Last word the last name, the words before it the first names.
  const str display = caller.get_display_name();
  str first, last = display;
  const int32_t blank = display.find_last(str(" "));
  if (blank >= 0) {
    first = display.left(blank);
    last = display.substr_from(blank + 1);
  }
  const int32_t entry = adrbook.create_row(false);
  adrbook.set(entry, col_adrbook_domain, domain_text, false, false);
  if (account != 0) adrbook.set(entry, col_adrbook_user, account_text, false, false);
  adrbook.set(entry, col_adrbook_number, number, false, false);
  adrbook.set(entry, col_adrbook_display_number, raw, false, false);
  adrbook.set(entry, col_adrbook_first, first, false, false);
  adrbook.set(entry, col_adrbook_name, last, false, false);
  adrbook.set(entry, col_adrbook_expires, expires, true, true);
  drop_listings(account, domain);
  return static_cast<uint32_t>(entry);
}

str expire_caller_address_book(uint32_t account, uint32_t domain, const str& /*previous_day*/) {
  const str today = today_plus(0);
  int32_t deleted = 0;
  const resultset selection = account != 0 ? adrbook.select(col_adrbook_user, str::str_unsigned(account))
                                           : adrbook.select(col_adrbook_domain, str::str_unsigned(domain));
  std::vector<int32_t> doomed;
  for (int32_t entry : selection) {
    const str expires = adrbook.get(entry, col_adrbook_expires);
    if (expires.empty()) continue;
    if (today < expires) break;
    if (expires < today) doomed.push_back(entry);
    if (static_cast<int32_t>(doomed.size()) >= sweep_budget) break;
  }
  for (int32_t entry : doomed) {
    adrbook.delete_row(entry);
    ++deleted;
  }
  if (deleted > 0) drop_listings(account, domain);
  return today;
}
