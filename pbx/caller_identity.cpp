#include "pbx/caller_identity.h"

#include "db/accounts/lookup.h"
#include "db/accounts/permissions.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/adrbook_names.h"
#include "pbx/adrbook_standin.h"
#include "pbx/call_object.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "pbx/trunk_caller.h"
#include "provisioning/phone_display_standin.h"

namespace {

// The trunk row named by the record's trunk text; 0 for none, "lo" or text
// that is no row id.
int32_t trunk_of(const str& text) {
  if (text.empty() || text.length() > 10) return 0;
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return 0;
  return text.to_int();
}

// A call over the loopback trunk: its To names a global number, or its
// request URI one of our domains.
void identify_loopback(incoming_call_info& call, int32_t& domain, bool& loopback, name_addr& caller,
                       str& source) {
  const str to_user = call.to.get_uri().user_or_number();
  if (to_user.at(0) == '+') {
    const int32_t owner = find_account_alias_any_domain(to_user).first;
    domain = owner != 0 ? user_domain(owner) : 0;
  } else {
    domain = find_domain(call.request_uri.get_host());
    if (domain == 0) return;
  }
  loopback = true;
  caller = call.from;
  source = "from";
}

}  // namespace

void identify_caller(incoming_call_info& call, int32_t& domain, int32_t& account, int32_t& trunk,
                     bool& loopback, name_addr& caller, str& source) {
  domain = account = trunk = 0;
  loopback = false;
  if (call.trunk.equals_cstring("lo")) {
    identify_loopback(call, domain, loopback, caller, source);
    return;
  }
  const int32_t named = trunk_of(call.trunk);
  if (named != 0 && !trunks.get(named, col_trunks_aadr).empty()) {
    trunk = named;
    resolve_trunk_call(trunk, call, domain, account, caller, source);
    return;
  }
  name_addr identity = user_call_identity(call);
  const int32_t d = find_domain(identity.get_uri().get_host());
  const int32_t a = d != 0 ? find_account(d, identity.get_uri().user_or_number()) : 0;
  if (a != 0 && is_extension(a)) {
    domain = d;
    account = a;
    caller = identity;
    source = "extension";
    return;
  }
  if (named != 0) {
    trunk = named;
    resolve_trunk_call(trunk, call, domain, account, caller, source);
  }
}

void mark_call_private(int32_t call, int32_t account) {
  if (!cobj_exists(call) || cobjs.get(call, col_cobjs_nolog).equals_cstring("true")) return;
  if (!account_has_permission(account, str("privacy"))) return;
  log_routing(cobj_domain(call), log_cat_app, 5,
              [&] { return str::format("Mark call %s as private", fmt_str(cobjs.get(call, col_cobjs_id))); });
  cobjs.set(call, col_cobjs_nolog, str("true"), true, true);
}

name_addr apply_adrbook_caller_name(int32_t domain, int32_t account, const name_addr& caller) {
  name_addr shown(caller);
  if (!is_extension(account)) return shown;
  ::uri address = shown.get_uri();
  const str number = address.user_or_number();
  if (number.empty()) return shown;
  const str local = domain_local_number(domain, number);
  if (address.get_scheme().equals_nocase_cstring("tel")) address.set_host(local);
  else address.set_user(local);
  shown.set_uri(address);
  if (int32_t entry = find_adrbook_entry(domain, account, number)) shown.set_display_name(adrbook_display_name(entry));
  return shown;
}
