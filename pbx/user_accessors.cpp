#include "pbx/user_accessors.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/name_addr.h"

int32_t user_domain(int32_t account_id) {
  if (account_id == 0) return 0;
  const int32_t domain = users.get(account_id, col_users_domain).to_int();
  if (domain != 0) return domain;
  const int32_t alias = users.get(account_id, col_users_alias).to_int();
  const int32_t alias_domain = user_alias.get(alias, col_user_alias_domain).to_int();
  if (alias_domain == 0) return 0;
  users.set(account_id, col_users_domain, str::str_int(alias_domain), true, true);
  return alias_domain;
}

str user_name(int32_t account_id) {
  if (!users.row_exists(account_id)) return str();
  return user_alias.get(users.get(account_id, col_users_alias).to_int(), str("name"));
}

str user_address(int32_t account_id) {
  const int32_t alias = users.get(account_id, col_users_alias).to_int();
  return user_alias.get(alias, str("name")) + "@" +
         domain_name(user_alias.get(alias, col_user_alias_domain).to_int());
}

str domain_name(int32_t domain_id) {
  return domain_id > 0 ? domains.get(domain_id, col_domains_name) : str();
}

namespace {

// Joins the two parts with the separator only when both have text, so a
// missing name never leaves a stray blank or comma.
str join_names(const str& first_part, const char* separator, const str& second_part) {
  str out = first_part;
  if (!out.empty() && !second_part.empty()) out += separator;
  return out + second_part;
}

str extension_display_name(int32_t account_id) {
  str format = domains.get(users.get(account_id, col_users_domain).to_int(), col_domains_display_format);
  if (format.empty()) format = ctrl_read_registry(reg_nameformat);
  const int32_t row = users.get(account_id, col_users_id).to_int();
  const str first = extensions.get(row, str("first_name"));
  const str last = extensions.get(row, str("display_name"));
  str composed;
  if (format.equals_cstring("l_space_f")) composed = join_names(last, " ", first);
  else if (format.equals_cstring("f_comma_l")) composed = join_names(first, ", ", last);
  else if (format.equals_cstring("l_comma_f")) composed = join_names(last, ", ", first);
  else composed = join_names(first, " ", last);
  return composed.empty() ? user_name(account_id) : composed;
}

struct display_cell {
  const char* type;    // users.type, also the table's name
  const char* column;  // the cell that holds the display name
};

constexpr display_cell display_cells[] = {
    {"srvflags", "display"},   {"hoots", "display"},    {"hunts", "display"},
    {"ivrnodes", "display"},   {"alerts", "name"},      {"attendants", "display"},
    {"acds", "display"},       {"conferences", "name"}, {"orbits", "name"},
    {"callingcards", "display"},
};

}  // namespace

str user_display_name(int32_t account_id) {
  const str type = users.get(account_id, col_users_type);
  if (type.empty()) return str();
  if (type.equals_cstring("extensions")) return extension_display_name(account_id);
  const int32_t row = users.get(account_id, col_users_id).to_int();
  if (type.equals_cstring("colines"))
    return trunks.get(colines.get(row, str("trunk")).to_int(), str("name"));
  for (const display_cell& cell : display_cells) {
    if (!type.equals_cstring(cell.type)) continue;
    return find_table(str(cell.type)).get(row, str(cell.column));
  }
  return str();
}

str user_name_addr(int32_t account_id, const str& current) {
  if (!current.empty() && domains.get(user_domain(account_id), col_domains_canon).equals_cstring("false"))
    return current;
  name_addr out;
  out.set_display_name(user_display_name(account_id));
  out.set_uri(uri(user_sip_uri(account_id, 0)));
  return out.compose();
}

str user_sip_uri(int32_t account_id, int32_t alias_id) {
  const int32_t alias = alias_id != 0 ? alias_id : users.get(account_id, col_users_alias).to_int();
  uri out = uri::uri_from_fields(str("sip"), user_alias.get(alias, str("name")),
                                 domain_name(user_alias.get(alias, col_user_alias_domain).to_int()), str());
  return out.to_string();
}

uri user_uri_in_domain(const str& text, int32_t domain_id) {
  if (!text.field(1, '@').empty()) {
    uri out(text);
    if (out.get_scheme().empty()) out.set_scheme(str("sip"));
    return out;
  }
  return uri::uri_from_fields(str("sip"), text, domain_name(domain_id), str());
}
