#include "pbx/call_action_url.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/dial_checks.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"

namespace {

str name_of(uint32_t account) { return account != 0 ? user_name(static_cast<int32_t>(account)) : str(); }

}  // namespace

void add_ani_variables(action_variables& v, uint32_t domain, const str& base, const str& header) {
  const int32_t d = static_cast<int32_t>(domain);
  name_addr parsed(header);
  const str raw = header.empty() ? str() : parsed.get_uri().user_or_number();
  const str global = raw.empty() ? str() : domain_global_number(d, raw);
  v[base] = header;
  v[base + str("-ani-raw")] = raw;
  v[base + str("-ani")] = domain_local_number(d, global);
  // Forms that only a "+" number changes: any other number passes as it is.
  const bool plus = begins_with(global, str("+"));
  const str rest = plus ? global.substr_from(1) : global;
  v[base + str("-ani-e164")] = rest;
  v[base + str("-ani-nanpa")] =
      begins_with(global, str("+1")) ? global.substr_from(2) : plus ? str("011") + rest : global;
  v[base + str("-ani-plus")] = global;
  v[base + str("-ani-row")] = plus ? str("00") + rest : global;
  v[base + str("-display")] = header.empty() ? str() : parsed.get_display_name();
}

action_variables call_action_variables(uint32_t cobj, uint32_t domain, uint32_t group, uint32_t extension) {
  const int32_t c = static_cast<int32_t>(cobj);
  action_variables v;
  v[str("id")] = str::str_unsigned(cobj);
  add_ani_variables(v, domain, str("from"), cobjs.get(c, col_cobjs_from));
  add_ani_variables(v, domain, str("to"), cobjs.get(c, col_cobjs_to));
  add_ani_variables(v, domain, str("orig-from"), cobjs.get(c, col_cobjs_ofrom));
  add_ani_variables(v, domain, str("orig-to"), cobjs.get(c, col_cobjs_oto));
  v[str("callid")] = cobjs.get(c, col_cobjs_id);
  v[str("domain")] = domain_name(static_cast<int32_t>(domain));
  v[str("lang")] = cobjs.get(c, col_cobjs_lang);
  v[str("clip")] = cobjs.get(c, col_cobjs_clip);
  v[str("group")] = name_of(group);
  v[str("extension")] = name_of(extension);
  return v;
}

void send_call_action_url(uint32_t cobj, uint32_t domain, uint32_t group, uint32_t extension) {
  const action_variables v = call_action_variables(cobj, domain, group, extension);
  const int32_t d = static_cast<int32_t>(domain);
  if (extension != 0) send_action_url(d, users.get(static_cast<int32_t>(extension), col_users_acturl_connect), v);
  send_action_url(d, domains.get(d, col_domains_acturl_connect), v);
}
