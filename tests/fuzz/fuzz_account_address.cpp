// Feeds arbitrary text to the lookups that take names and addresses from
// the network (request URIs, From headers, form fields), over a small
// in-memory domain, and to the script-string escape of the dial plan page.
// Nothing may crash; the escape must leave no byte that could end the
// string or the script element.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/dial_plan_form.h"
#include "db/accounts/lookup.h"
#include "db/schema/tables.h"

namespace {

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  for (table* t : {&domains, &domain_alias, &users, &user_alias}) t->set_persist(false);
  domain_alias.add_column(col_domain_alias_domain, true);
  domain_alias.add_column(col_domain_alias_name, true);
  user_alias.add_column(col_user_alias_user, true);
  user_alias.add_column(col_user_alias_domain, true);
  user_alias.add_column(col_user_alias_name, true);
  users.add_column(col_users_type, true);
  users.add_column(col_users_disabled);
  domains.set(1, col_domains_name, str("pbx.example.com"), false, false);
  domain_alias.set(1, col_domain_alias_domain, str("1"), false, false);
  domain_alias.set(1, col_domain_alias_name, str("pbx.example.com"), false, false);
  domain_alias.set(2, col_domain_alias_domain, str("1"), false, false);
  domain_alias.set(2, col_domain_alias_name, str("localhost"), false, false);
  users.set(1, col_users_type, str("extensions"), false, false);
  user_alias.set(1, col_user_alias_user, str("1"), false, false);
  user_alias.set(1, col_user_alias_domain, str("1"), false, false);
  user_alias.set(1, col_user_alias_name, str("41"), false, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  set_up_once();
  const str text(data, static_cast<int32_t>(size));

  const int32_t account = find_account_by_address(text);
  if (account != 0 && account != 1) abort();
  const account_alias_ids pair = find_account_alias_by_address(text);
  if ((pair.first == 0) != (pair.second == 0)) abort();
  find_account_alias_any_domain(text);
  default_domain_of_address(text);

  const str uri = get_account_sip_uri(1, text);
  if (uri.length() < 6 || uri.at(0) != '<' || uri.at(uri.length() - 1) != '>') abort();

  const str escaped = escape_js_single_quoted(text);
  for (int32_t i = 0; i < escaped.length(); ++i) {
    const unsigned char c = escaped.at(i);
    if (c == '<' || c == '\r' || c == '\n') abort();
    if (c == '\\') {
      ++i;  // the escaped byte
      continue;
    }
    if (c == '\'') abort();
  }
  return 0;
}
