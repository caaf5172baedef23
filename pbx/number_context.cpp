#include "pbx/number_context.h"

#include "bus/setting_numbers.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/account_state_standin.h"
#include "pbx/adrbook_names.h"
#include "pbx/adrbook_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/number_lookups.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"

namespace {

// An optional leading "+", then digits only (the empty text included).
bool is_numeric_name(const str& name) {
  for (int32_t i = 0; i < name.length(); ++i) {
    const int c = name.at(i);
    if (!(c >= '0' && c <= '9') && !(c == '+' && i == 0)) return false;
  }
  return true;
}

str context_display_name(int32_t domain, const str& number, const str& given) {
  const account_alias_ids account = find_account_alias(domain, number);
  if (account.first != 0) {
    const str text = user_alias.get(account.second, col_user_alias_text);
    return text.empty() ? user_display_name(account.first) : text;
  }
  if (int32_t entry = find_adrbook_entry(domain, 0, number)) return adrbook_display_name(entry);
  if (is_numeric_name(given)) return pretty_phone_number(domain, number);
  return given;
}

}  // namespace

str strip_fill_chars(const str& number, const str& fill) {
  str kept;
  for (int32_t i = 0; i < number.length(); ++i) {
    const char c = static_cast<char>(number.at(i));
    if (fill.contains_char(c)) continue;
    if ((c >= '0' && c <= '9') || (c == '+' && kept.empty())) {
      kept.append_char(c);
      continue;
    }
    return number;
  }
  return kept.empty() ? number : kept;
}

name_addr put_number_into_context(int32_t domain, int32_t trunk, const name_addr& address) {
  name_addr given(address);
  str number = given.get_uri().user_or_number();
  if (number.empty()) return given;
  number = strip_fill_chars(number, ctrl_read_registry(reg_fill_chars));
  const str prefix = domains.get(domain, col_domains_outbound_chars);
  if (!prefix.empty() && number.left(prefix.length()) == prefix) number = number.substr_from(prefix.length());
  if (trunk != 0) {
    if (number.at(0) != '+') number = trunk_global_number(trunk, number);
    log_routing(domain, log_cat_trunk, 9,
                [&] { return str::format("Put number %s into trunk context", fmt_str(number)); });
  } else {
    number = domain_global_number_ex(domain, 0, number);
    log_routing(domain, log_cat_general, 9,
                [&] { return str::format("Put number %s into tenant context", fmt_str(number)); });
  }
  name_addr result(::uri::uri_from_fields(str("sip"), number, domain_name(domain), str()));
  result.set_display_name(context_display_name(domain, number, given.get_display_name()));
  return result;
}
