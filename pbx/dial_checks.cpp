#include "pbx/dial_checks.h"

#include <cstring>

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/call_object.h"
#include "pbx/emergency_calls.h"
#include "web/phone_number_standin.h"

bool begins_with(const str& text, const str& prefix) {
  if (prefix.empty() || text.length() < prefix.length()) return false;
  return std::memcmp(text.data(), prefix.data(), static_cast<size_t>(prefix.length())) == 0;
}

bool check_redirection_limit(int32_t cobj) {
  const int32_t max = ctrl_read_registry(reg_max_loop).to_int();
  const int32_t count = cobjs.get(cobj, col_cobjs_loop).to_int();
  if (count <= max) {
    cobjs.set(cobj, col_cobjs_loop, str::str_int(count + 1), true, true);
    return false;
  }
  log_call(cobj_domain(cobj), log_cat_app, 5,
           str::format("Too many redirections, configured %d, current %d", fmt_int(max), fmt_int(count)));
  return true;
}

bool extension_has_trunk_leg(int32_t account) {
  if (account == 0) return false;
  for (int32_t leg : legs.select(col_legs_ext, str::str_int(account)))
    if (!legs.get(leg, col_legs_trunk).empty()) return true;
  return false;
}

bool is_special_dial(int32_t domain, const str& text, int32_t& position) {
  if (!text.empty() && text.at(0) == '*') return true;
  if (begins_with(text, domains.get(domain, col_domains_code_govm))) return true;
  // An unset code is no feature code: the whole-text tests need one too.
  const str wakeup = domains.get(domain, col_domains_code_wakeup);
  if (!wakeup.empty() && text == wakeup) return true;
  const str credit = domains.get(domain, col_domains_code_credit);
  if (!credit.empty() && text == credit) return true;
  if (begins_with(text, domains.get(domain, col_domains_code_intercom))) return true;
  if (begins_with(text, domains.get(domain, col_domains_code_callcell))) return true;
  if (begins_with(text, domains.get(domain, col_domains_code_ob))) return true;
  // One rule for emergency numbers everywhere: the cleaned entries of the
  // domain's list.
  return find_emergency_number(domain, clean_phone_number(domain, text), position);
}
