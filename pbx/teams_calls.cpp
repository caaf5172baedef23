#include "pbx/teams_calls.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_routing.h"
#include "pbx/dial_number.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"

namespace {

bool begins_with(const str& text, const str& prefix) {
  return text.length() >= prefix.length() && text.left(prefix.length()) == prefix;
}

// The number without the prefix when the rest names an account of the
// domain; empty otherwise.
str account_after(int32_t domain, const str& number, const str& prefix) {
  if (!begins_with(number, prefix)) return str();
  const str rest = number.substr_from(prefix.length());
  return !rest.empty() && find_account(domain, rest) != 0 ? rest : str();
}

template <typename Make>
void dial_logged(int32_t domain, int32_t user, int32_t plan, int32_t cobj, const str& target, Make make) {
  log_routing(domain, log_cat_app, 7, make);
  dial_number(user, plan, cobj, target);
}

}  // namespace

bool is_teams_trunk(int32_t trunk) {
  return trunk != 0 && trunks.get(trunk, col_trunks_teams).to_lower() == str("true");
}

bool is_teams_user(int32_t user) {
  return is_extension(user) && get_account_setting(user, str("euse")) == str("teams");
}

void route_teams_extension_call(int32_t domain, int32_t user, int32_t trunk, int32_t dial_plan, int32_t cobj,
                                const str& number) {
  const str cc = trunks.get(trunk, col_trunks_country_code);
  const str global = to_global_number(cc, str(), number);
  for (const str& prefix : {str("+"), str("+") + cc}) {
    const str account = account_after(domain, global, prefix);
    if (account.empty()) continue;
    dial_logged(domain, user, dial_plan, cobj, account, [&] {
      return str::format("Received call for TEAMS extension %s, call account %s", fmt_str(user_address(user)),
                         fmt_str(account));
    });
    return;
  }
  dial_logged(domain, user, dial_plan, cobj, global, [&] {
    return str::format("Received call for TEAMS extension %s, call destination %s", fmt_str(user_address(user)),
                       fmt_str(global));
  });
}

void route_teams_trunk_call(int32_t domain, int32_t user, int32_t trunk, int32_t dial_plan, int32_t cobj,
                            const str& number) {
  const str cc = trunks.get(trunk, col_trunks_country_code);
  const str with_cc = account_after(domain, number, str("+") + cc);
  if (!with_cc.empty()) {
    dial_logged(domain, user, dial_plan, cobj, with_cc, [&] {
      return str::format("Call from TEAMS trunk with +CC to account %s", fmt_str(with_cc));
    });
    return;
  }
  const str with_plus = account_after(domain, number, str("+"));
  if (!with_plus.empty()) {
    dial_logged(domain, user, dial_plan, cobj, with_plus, [&] {
      return str::format("Call from TEAMS trunk with + to account %s", fmt_str(with_plus));
    });
    return;
  }
  dial_logged(domain, user, dial_plan, cobj, number, [&] {
    return str::format("Call from TEAMS trunk with no +CC to number %s", fmt_str(number));
  });
}
