#include "pbx/trunk_colines_standin.h"

#include <map>

#include "db/accounts/account_delete.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/user_accessors.h"

void (*on_set_trunk_colines)(int32_t trunk_id, const str& list) = nullptr;

void set_trunk_colines(int32_t trunk_id, const str& list, web_session& /*session*/) {
  if (on_set_trunk_colines) on_set_trunk_colines(trunk_id, list);
  // name -> type, the last mention of a name winning.
  std::map<str, str> wanted;
  const int32_t n = list.length();
  for (int32_t pos = 0; pos < n;) {
    while (pos < n && (list.at(pos) == ' ' || list.at(pos) == '\t' || list.at(pos) == '\r' || list.at(pos) == '\n')) ++pos;
    int32_t end = pos;
    while (end < n && list.at(end) != ' ' && list.at(end) != '\t' && list.at(end) != '\r' && list.at(end) != '\n') ++end;
    if (end == pos) break;
    const str item = list.substr(pos, end - pos);
    pos = end;
    const int32_t colon = item.find_char(':');
    if (colon < 0) wanted[item] = str();
    else wanted[item.left(colon)] = item.substr_from(colon + 1);
  }
  for (int32_t line : colines.select(col_colines_trunk, str::str_int(trunk_id))) {
    const int32_t account = co_line_account(line);
    const auto it = account == 0 ? wanted.end() : wanted.find(user_name(account));
    if (it != wanted.end()) {
      colines.set(line, col_colines_type, it->second, true, true);
      wanted.erase(it);
    } else if (account != 0) {
      delete_account(account);
    } else {
      colines.delete_row(line);
    }
  }
  const int32_t domain_id = trunks.get(trunk_id, col_trunks_domain).to_int();
  for (const auto& [name, type] : wanted) {
    const str text = str::format("Could not create CO line %s", fmt_str(name));
    if (should_log(log_cat_trunk, 4)) log_add_message_global(log_cat_trunk, 4, domain_id, text, empty_str);
    if (domain_id > 0 && should_log_domain(log_cat_trunk, 4, domain_id))
      log_add_message_domain(log_cat_trunk, 4, domain_id, text, empty_str);
  }
}
