// Until caller identification exists: the loopback trunk names the domain of
// the request URI's host, a trunk the domain of its row, and otherwise the
// From's host and user name the domain and extension. Nothing is private and
// no address book renames a caller.
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/caller_identity.h"

void identify_caller(const incoming_call_info& call, int32_t& domain, int32_t& account, int32_t& trunk,
                     bool& loopback, name_addr& caller, str& source) {
  domain = 0;
  account = 0;
  trunk = 0;
  loopback = false;
  incoming_call_info& c = const_cast<incoming_call_info&>(call);
  if (call.trunk == str("lo")) {
    domain = find_domain_by_alias(c.request_uri.get_host());
    if (domain != 0) {
      loopback = true;
      caller = call.from;
      source = "from";
    }
    return;
  }
  name_addr from = call.from;
  int32_t d = find_domain_by_alias(from.get_uri().get_host());
  int32_t a = d == 0 ? 0 : find_account(d, from.get_uri().user_or_number());
  if (a != 0 && is_extension(a)) {
    domain = d;
    account = a;
    caller = from;
    source = "extension";
    return;
  }
  if (call.trunk.empty()) return;
  trunk = call.trunk.to_int();
  if (!trunks.row_exists(trunk)) {
    trunk = 0;
    return;
  }
  domain = trunks.get(trunk, col_trunks_domain).to_int();
  caller = from;
  source = "from";
}

void mark_call_private(int32_t, int32_t) {}

name_addr apply_adrbook_caller_name(int32_t, int32_t, const name_addr& caller) { return caller; }
