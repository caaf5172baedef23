#include "pbx/user_ani.h"

#include <vector>

#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "pbx/user_accessors.h"
#include "web/phone_number_standin.h"

str get_user_ani(int32_t account) {
  const int32_t domain = user_domain(account);
  str list;
  if (is_extension(account) && get_account_setting(account, str("use_acd_dp")).equals_cstring("true")) {
    const int32_t acd = users.get(account, col_users_acdani).to_int();
    if (account_is_acd(acd)) list = users.get(acd, col_users_ani);
  }
  if (list.empty()) list = users.get(account, col_users_ani);
  if (list.empty()) list = domains.get(domain, col_domains_ani);
  return first_plain_ani(domain, list);
}

str first_plain_ani(int32_t domain, const str& list) {
  for (const str& piece : split_str(list, ' ')) {
    const std::vector<str> fields = split_str(piece, ':');
    if (fields.size() == 1 && !fields[0].empty()) return clean_phone_number(domain, fields[0]);
  }
  return str();
}
