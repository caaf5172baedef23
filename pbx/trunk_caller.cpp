#include "pbx/trunk_caller.h"

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/user_accessors.h"
#include "pbx/default_destination.h"
#include "pbx/routing_log.h"
#include "pbx/trunk_call_association.h"

name_addr user_call_identity(const incoming_call_info& call) {
  if (call.ppi.empty() || ctrl_read_registry(reg_ext_field).equals_cstring("from")) return call.from;
  return name_addr(call.ppi);
}

name_addr trunk_caller_identity(int32_t trunk, const incoming_call_info& call, str& source) {
  // A header the trunk names but the request lacks gives the From, never
  // another of the identity headers.
  const str word = trunks.get(trunk, col_trunks_from_source);
  const str* header = word.equals_cstring("pai")   ? &call.pai
                      : word.equals_cstring("ppi") ? &call.ppi
                      : word.equals_cstring("rpi") ? &call.rpi
                                                   : nullptr;
  name_addr caller;
  if (header == nullptr || header->empty()) {
    source = "from";
    caller = call.from;
  } else if (header == &call.rpi) {
    source = word;
    name_addr party(call.rpi);
    party.clear_parameters();  // party, screen and privacy say nothing of who calls
    caller = name_addr(party.compose());
  } else {
    source = word;
    caller = name_addr(*header);
  }
  if (!call.display_override.empty()) caller.set_display_name(call.display_override);
  return caller;
}

void resolve_trunk_call(int32_t trunk, const incoming_call_info& call, int32_t& domain, int32_t& extension,
                        name_addr& caller, str& source) {
  if (trunks.get(trunk, col_trunks_global).to_lower().equals_cstring("true")) {
    account_alias_ids destination_account;
    str destination;
    find_default_destination(trunk, call.request_uri, call.to, call.from, call.diversion, domain,
                             destination_account, destination);
    log_routing(domain, log_cat_trunk, 8, [&] {
      return str::format("Global trunk sends call into domain %s", fmt_str(domain_name(domain)));
    });
  } else {
    domain = trunks.get(trunk, col_trunks_domain).to_int();
  }
  caller = trunk_caller_identity(trunk, call, source);
  extension = associate_call_with_extension(domain, caller.get_uri().user_or_number(), trunk, call.history_info);
}
