#include "pbx/new_call_action_url.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"

namespace {

bool begins_with(const str& text, const char* prefix) {
  const str p(prefix);
  return text.length() >= p.length() && text.left(p.length()) == p;
}

// The five forms of a global number G under the names prefix + "-ani...".
// The nanpa and row forms drop G's first character whatever it is.
void add_number_forms(action_variables& v, const char* prefix, int32_t domain, const str& global) {
  const str name(prefix);
  const str rest = global.empty() ? str() : global.substr_from(1);
  v[name + str("-ani")] = domain_local_number(domain, global);
  v[name + str("-ani-e164")] = begins_with(global, "+") ? rest : global;
  v[name + str("-ani-nanpa")] = begins_with(global, "+1") ? global.substr_from(2) : str("011") + rest;
  v[name + str("-ani-plus")] = global;
  v[name + str("-ani-row")] = str("00") + rest;
}

// The stored name-addr with its raw number, display name and number forms.
void add_party(action_variables& v, const char* prefix, int32_t domain, const str& stored) {
  const str name(prefix);
  name_addr party(stored);
  const str raw = stored.empty() ? str() : party.get_uri().user_or_number();
  v[name] = stored;
  v[name + str("-ani-raw")] = raw;
  v[name + str("-display")] = stored.empty() ? str() : party.get_display_name();
  add_number_forms(v, prefix, domain, domain_global_number(domain, raw));
}

}  // namespace

action_variables new_call_variables(int32_t cobj, int32_t leg, int32_t domain, const str& routed_number,
                                    bool loopback, int32_t trunk, int32_t extension) {
  action_variables v;
  v[str("id")] = str::str_int(cobj);
  v[str("callid")] = cobjs.get(cobj, col_cobjs_id);
  v[str("domain")] = domain_name(domain);
  v[str("lang")] = cobjs.get(cobj, col_cobjs_lang);
  v[str("clip")] = cobjs.get(cobj, col_cobjs_clip);
  v[str("trunk")] = loopback ? str("lo") : trunk != 0 ? trunks.get(trunk, col_trunks_name) : str();
  v[str("extension")] = extension != 0 ? user_name(extension) : str();
  v[str("source")] = legs.get(leg, col_legs_source);
  add_party(v, "from", domain, cobjs.get(cobj, col_cobjs_from));
  add_party(v, "to", domain, cobjs.get(cobj, col_cobjs_to));
  const str target = domain_global_number(domain, routed_number);
  v[str("target")] = target;
  add_number_forms(v, "target", domain, target);
  return v;
}

void send_new_call_action_url(int32_t cobj, int32_t leg, int32_t domain, const str& definition,
                              const str& routed_number, bool loopback, int32_t trunk, int32_t extension) {
  if (definition.empty()) return;
  send_action_url(domain, definition, new_call_variables(cobj, leg, domain, routed_number, loopback, trunk, extension));
}
