#include "pbx/trunk_call_association.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/name_addr.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"

namespace {

// The extension whose cell phone has the number, when the domain trusts
// the numbers trunks present. With STIR/SHAKEN the number may carry
// parameters after a semicolon, which are no part of it.
int32_t cell_phone_owner(int32_t domain, const str& caller_number, int32_t trunk) {
  str number = caller_number;
  if (!trunks.get(trunk, col_trunks_stir).empty()) {
    const std::vector<str> pieces = split_str(caller_number, ';');
    if (!pieces.empty()) number = pieces.front();
  }
  const str global = domain_global_number(domain, number);
  if (global.at(0) == '+' && domains.get(domain, col_domains_trust_callerid).equals_cstring("true")) {
    for (int32_t cell : cells.select(col_cells_number, global)) {
      const int32_t account = cells.get(cell, col_cells_user).to_int();
      if (account == 0 || user_domain(account) != domain) continue;
      log_routing(domain, log_cat_trunk, 8, [&] {
        return str::format("Associate call with extension %s because cell phone number %s matches",
                           fmt_str(user_name(account)), fmt_str(global));
      });
      return account;
    }
  }
  log_routing(domain, log_cat_trunk, 9, [&] {
    return str::format("Could not associate number %s with an extension cell phone number", fmt_str(global));
  });
  return 0;
}

bool is_teams_extension(int32_t account) {
  return is_extension(account) && get_account_setting(account, str("euse")).equals_cstring("teams");
}

// A Teams extension named by a first-level History-Info entry.
int32_t teams_history_extension(int32_t domain, const std::vector<str>& history) {
  for (const str& entry : history) {
    name_addr hop(entry);
    if (!hop.get_parameter(str("index")).equals_cstring("1")) continue;
    const str number = hop.get_uri().user_or_number();
    const int32_t account = number.empty() ? 0 : find_account(domain, number);
    if (!is_teams_extension(account)) continue;
    log_routing(domain, log_cat_trunk, 8, [&] {
      return str::format("Associate call with extension %s because history %s matches a teams account",
                         fmt_str(user_name(account)), fmt_str(number));
    });
    return account;
  }
  return 0;
}

int32_t teams_extension(int32_t domain, const str& caller_number, const std::vector<str>& history) {
  const str number = caller_number.at(0) == '+' ? caller_number.substr_from(1) : caller_number;
  const int32_t account = number.empty() ? 0 : find_account(domain, number);
  if (is_extension(account)) {
    // The caller is an extension, but not one used through Teams: the
    // diversion history must not make it another's call.
    if (!is_teams_extension(account)) return 0;
    log_routing(domain, log_cat_trunk, 8, [&] {
      return str::format("Associate call with extension %s because number %s matches a teams account",
                         fmt_str(user_name(account)), fmt_str(number));
    });
    return account;
  }
  return teams_history_extension(domain, history);
}

}  // namespace

int32_t associate_call_with_extension(int32_t domain, const str& caller_number, int32_t trunk,
                                      const std::vector<str>& history) {
  if (trunk == 0) return 0;
  if (int32_t account = cell_phone_owner(domain, caller_number, trunk)) return account;
  if (!trunks.get(trunk, col_trunks_teams).to_lower().equals_cstring("true")) return 0;
  return teams_extension(domain, caller_number, history);
}
