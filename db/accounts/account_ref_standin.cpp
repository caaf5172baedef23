#include "db/accounts/account_ref_standin.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

namespace {

account_ref ref_of_alias(int32_t alias, bool include_disabled) {
  account_ref ref;
  if (alias <= 0) return ref;
  const int32_t user = user_alias.get(alias, col_user_alias_user).to_int();
  if (user <= 0 || (!include_disabled && account_is_disabled(user))) return ref;
  ref.user = user;
  ref.alias = alias;
  return ref;
}

// An optional "+" and digits only, at least three characters in all.
bool is_caller_number(const str& text) {
  if (text.length() < 3) return false;
  for (int32_t i = 0; i < text.length(); ++i) {
    const unsigned char c = text.at(i);
    if (!(c >= '0' && c <= '9') && !(i == 0 && c == '+')) return false;
  }
  return text.length() > 1;
}

}  // namespace

account_ref find_account_ref(int32_t domain, const str& name, bool include_disabled) {
  if (domain <= 0 || name.empty()) return account_ref();
  // The name index is the selective one: a domain holds many aliases, a
  // name few domains.
  const str domain_text = str::str_int(domain);
  for (int32_t alias : user_alias.select(col_user_alias_name, name))
    if (user_alias.get(alias, col_user_alias_domain) == domain_text) return ref_of_alias(alias, include_disabled);
  return account_ref();
}

account_ref find_account_ref_global(const str& name, bool include_disabled) {
  if (name.empty()) return account_ref();
  return ref_of_alias(user_alias.select(col_user_alias_name, name).first_id(), include_disabled);
}

bool is_anonymous_caller(int32_t domain, const name_addr& caller) {
  name_addr c = caller;
  const str user = c.get_uri().user_or_number();
  if (user.empty()) return true;
  if (find_account(domain, user) != 0) return false;
  return !is_caller_number(user);
}
