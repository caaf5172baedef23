// Domain overview and report rows. The overview counts registrations in one
// pass over the device registrations and the accounts through the indexes
// of users, so its cost grows with domains and registrations, not accounts.
#include "db/accounts/domain_lists.h"

#include "db/schema/tables.h"
#include "foundation/text_buffer.h"
#include "pbx/user_accessors.h"

namespace {

void append_row(text_buffer& out, bool html, int32_t number, const str& row) {
  if (html) out.append_cstring("<tr>");
  if (number > 0) {
    if (html) out.append_cstring("<td>");
    out.append_decimal(static_cast<uint64_t>(number));
    out.append_cstring(html ? "</td>" : " ");
  }
  out.append(row);
  out.append_cstring(html ? "</tr>\r\n" : "\r\n");
}

}  // namespace

str html_table_row(const report_rows& rows, bool html, bool numbered) {
  text_buffer out;
  int32_t number = 0;
  for (const auto& [key, row] : rows) append_row(out, html, numbered ? ++number : 0, row);
  return out.to_str();
}

str html_table_row_desc(const report_rows& rows, bool html) {
  text_buffer out;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) append_row(out, html, 0, it->second);
  return out.to_str();
}

str domains_json() {
  // Device registrations (no event) per domain id.
  const str extensions_word("extensions");
  std::map<int32_t, int32_t> registered;
  const resultset devices = registrations.select(col_registrations_event, str());
  for (int32_t id : devices) ++registered[registrations.get(id, col_registrations_domain).to_int()];

  text_buffer out;
  out.push('[');
  bool first = true;
  for (int32_t id = domains.first(); id; id = domains.next(id)) {
    const str domain = str::str_int(id);
    text_buffer aliases;
    const resultset names = domain_alias.select(col_domain_alias_domain, domain);
    for (int32_t alias : names) {
      if (aliases.size()) aliases.push(',');
      aliases.append(str::format("%j", fmt_str(domain_alias.get(alias, col_domain_alias_name))));
    }
    auto count = registered.find(id);
    const int extensions = users.count2(col_users_domain, domain, col_users_type, extensions_word);
    const int accounts = users.count(col_users_domain, domain);
    if (!first) out.push(',');
    first = false;
    out.append(str::format(
        "{\"id\":%j,\"name\":%j,\"alias\":[%s],\"country\":%j,\"extensions\":%j,"
        "\"accounts\":%j,\"registrations\":%j}",
        fmt_int(id), fmt_str(domain_name(id)), fmt_str(aliases.to_str()),
        fmt_str(domains.get(id, col_domains_country_code)), fmt_int(extensions), fmt_int(accounts),
        fmt_int(count == registered.end() ? 0 : count->second)));
  }
  out.push(']');
  return out.to_str();
}
