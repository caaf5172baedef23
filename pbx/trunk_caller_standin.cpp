#include "pbx/trunk_caller_standin.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/user_accessors.h"
#include "pbx/default_destination.h"
#include "pbx/routing_log.h"

void user_request_identity(name_addr& identity, const incoming_call_info& call) {
  if (!call.ppi.empty() && !ctrl_read_registry(reg_ext_field).equals_cstring("from"))
    identity = name_addr(call.ppi);
  else
    identity = call.from;
}

void identify_trunk_caller(int32_t trunk, incoming_call_info& call, int32_t& domain, int32_t& account,
                           name_addr& caller, str& source) {
  domain = trunks.get(trunk, col_trunks_domain).to_int();
  account = 0;
  if (trunks.get(trunk, col_trunks_global).equals_cstring("true")) {
    account_alias_ids destination_account;
    str destination;
    find_default_destination(trunk, call.request_uri, call.to, call.from, call.diversion, domain,
                             destination_account, destination);
    log_routing(domain, log_cat_trunk, 8, [&] {
      return str::format("Global trunk sends call into domain %s", fmt_str(domain_name(domain)));
    });
  }
  const str word = trunks.get(trunk, col_trunks_from_source);
  const str* header = word.equals_cstring("pai")   ? &call.pai
                      : word.equals_cstring("ppi") ? &call.ppi
                      : word.equals_cstring("rpi") ? &call.rpi
                                                   : nullptr;
  if (header != nullptr && !header->empty()) {
    caller = name_addr(*header);
    source = word;
  } else {
    caller = call.from;
    source = "from";
  }
}
