#include "pbx/trunks/trunk_headers.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/escape.h"
#include "foundation/name_addr.h"
#include "foundation/transport_type.h"
#include "foundation/uri.h"
#include "pbx/account_state_standin.h"
#include "pbx/ani_rules.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "pbx/user_location.h"
#include "provisioning/phone_display_standin.h"
#include "scripting/trunk_headers_standin.h"

namespace {

struct call_facts {
  bool emergency;
  bool fax;
  bool disa;
};

call_facts read_facts(int32_t cobj) {
  return {cobjs.get(cobj, col_cobjs_priority).equals_cstring("911"), cobjs.get(cobj, col_cobjs_flag).equals_cstring("fax"),
          cobjs.get(cobj, col_cobjs_flag).equals_cstring("disa")};
}

const char* flag(bool value) { return value ? "true" : "false"; }

// name, name-e164, name-nanpa, name-plus, name-row of one number.
void add_number_forms(header_variables& v, int32_t trunk, const char* name, const str& number) {
  const str base(name);
  v[base] = format_trunk_number(trunk, trunks.get(trunk, col_trunks_glob), number);
  v[base + str("-e164")] = format_trunk_number(trunk, str("noplus"), number);
  v[base + str("-nanpa")] = format_trunk_number(trunk, str("nanpa"), number);
  v[base + str("-plus")] = format_trunk_number(trunk, str("plus"), number);
  v[base + str("-row")] = format_trunk_number(trunk, str("row"), number);
}

void add_domain_variables(header_variables& v, int32_t trunk, int32_t domain) {
  v[str("domain")] = domain_name(domain);
  v[str("domain-display")] = domains.get(domain, col_domains_display);
  v[str("domain-param1")] = domains.get(domain, col_domains_parm1);
  v[str("domain-param2")] = domains.get(domain, col_domains_parm2);
  v[str("domain-param3")] = domains.get(domain, col_domains_parm3);
  add_number_forms(v, trunk, "dom-ani", domains.get(domain, col_domains_ani));
}

void add_account_variables(header_variables& v, int32_t domain, int32_t account, int32_t cobj) {
  const str* const params[] = {&col_users_param1, &col_users_param2, &col_users_param3};
  const str* const fallbacks[] = {&col_domains_parm1, &col_domains_parm2, &col_domains_parm3};
  const bool exists = users.row_exists(account);
  name_addr caller(cobjs.get(cobj, col_cobjs_from));
  v[str("ext-user")] = exists ? user_name(account) : caller.get_uri().user_or_number();
  v[str("ext-uri")] = exists ? user_sip_uri(account, 0) : caller.get_uri().to_string();
  v[str("ext-display")] = exists ? user_display_name(account) : caller.get_display_name();
  for (int i = 0; i < 3; ++i) {
    str value = exists ? users.get(account, *params[i]) : str();
    if (value.empty()) value = domains.get(domain, *fallbacks[i]);
    v[str::format("ext-param%d", fmt_int(i + 1))] = value;
  }
}

void add_trunk_variables(header_variables& v, int32_t trunk) {
  const str registrar = trunks.get(trunk, col_trunks_reg_registrar);
  const str user = trunks.get(trunk, col_trunks_reg_user);
  const str display = trunks.get(trunk, col_trunks_reg_display);
  v[str("trunk-account")] = trunks.get(trunk, col_trunks_reg_account);
  v[str("trunk-display")] = display;
  v[str("trunk-user")] = user;
  v[str("trunk-uuid")] = trunks.get(trunk, col_trunks_uuid);
  v[str("trunk-registrar")] = registrar;
  v[str("trunk-host")] = address_host(registrar);
  v[str("trunk-port")] = address_port(registrar);
  v[str("trunk-outbound-proxy")] = trunks.get(trunk, col_trunks_outbound_proxy);
  v[str("trunk-ani")] = trunks.get(trunk, col_trunks_remote_party);
  const str trunk_uri = user.empty() ? registrar : user + str("@") + registrar;
  v[str("trunk-uri")] = trunk_uri;
  if (trunk_uri.empty()) v[str("trunk")] = str();
  else if (display.empty()) v[str("trunk")] = str::format("<%s>", fmt_str(trunk_uri));
  else v[str("trunk")] = str::format("\"%s\" <%s>", fmt_str(display), fmt_str(trunk_uri));
  v[str("icid-value")] = trunks.get(trunk, col_trunks_icid);
  v[str("ip-address")] = str("{x-pre-adr}");
}

// The dump of every variable as one JSON object, for the level-9 log line.
str dump_variables(const header_variables& v) {
  str body;
  for (const auto& [name, value] : v) {
    if (!body.empty()) body += str(",\n");
    body += str("  \"") + json_escape(name) + str("\":\"") + json_escape(value) + str("\"");
  }
  return str("{\n") + body + str("\n}");
}

void log_variables(int32_t trunk, int32_t domain, const header_variables& v) {
  const bool system = should_log(log_cat_trunk, 9);
  const bool own = domain > 0 && should_log_domain(log_cat_trunk, 9, domain);
  if (!system && !own) return;
  const str text = str::format("Variables for %s", fmt_str(trunks.get(trunk, col_trunks_name)));
  const str detail = dump_variables(v);
  if (system) log_add_message_global(log_cat_trunk, 9, domain, text, detail);
  if (own) log_add_message_domain(log_cat_trunk, 9, domain, text, detail);
}

void script_headers(int32_t trunk, int32_t domain, int32_t account, int32_t cobj, const str& destination, bool clip,
                    const call_facts& facts, str* const results[]) {
  const str dialled = uri(destination).user_or_number();
  str ani, cnam;
  apply_ani_rules(domain, account, trunk, cobj, facts.emergency, clip, facts.fax,
                  domain_global_number_ex(domain, trunk, dialled), ani, cnam);
  std::map<str, str> answer;
  js_trunk_headers(trunk, account, cobj, clip, destination, ani, cnam, dialled, answer);
  static const char* const kinds[] = {"from",    "to",       "p-asserted-identity", "p-preferred-identity",
                                      "remote-party-id", "privacy", "p-charging-vector", "uri",
                                      "other",   "diversion", "outbound"};
  for (const auto& [kind, text] : answer) {
    const str lower = kind.to_lower();
    for (int i = 0; i < 11; ++i)
      if (lower.equals_cstring(kinds[i])) *results[i] = text;
  }
}

}  // namespace

void fill_trunk_header_variables(header_variables& v, int32_t trunk, int32_t domain, int32_t account, int32_t cobj,
                                 const str& destination, bool clip) {
  const call_facts facts = read_facts(cobj);
  const int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  const str plan = trunks.get(trunk, col_trunks_glob);
  v[str("open")] = str("{");
  v[str("close")] = str("}");
  v[str("replacement")] = destination;
  uri target(destination);
  const str global = domain_global_number(domain, target.user_or_number());
  v[str("global-uri-number")] = global;
  const str local = format_trunk_number(trunk, plan, global);
  v[str("local-uri-number")] = local;
  target.set_user(local);
  v[str("request-uri")] = target.to_string();
  add_domain_variables(v, trunk, domain);
  add_account_variables(v, domain, account, cobj);
  str ani, cnam;
  apply_ani_rules(domain, account, trunk, cobj, facts.emergency, clip, facts.fax, global, ani, cnam);
  v[str("ext-ani-raw")] = ani;
  v[str("ext-ani-cnam")] = cnam;
  add_number_forms(v, trunk, "ext-ani", ani);
  v[str("ext")] = str::format("\"%s\" <%s>", fmt_str(v[str("ext-display")]), fmt_str(v[str("ext-uri")]));
  add_trunk_variables(v, trunk);
  v[str("orig-ioi")] = domain_name(domain);
  v[str("from-trunk")] = str(flag(!legs.get(primary, col_legs_trunk).empty()));
  v[str("from-extension")] = str(flag(!legs.get(primary, col_legs_ext).empty()));
  v[str("disa")] = str(flag(facts.disa && !facts.emergency));
  v[str("fax")] = str(flag(facts.fax && !facts.emergency));
  v[str("clip")] = str(flag(clip && !facts.emergency));
  v[str("emergency")] = str(flag(facts.emergency));
  v[str("in-reply-to")] = legs.get(primary, col_legs_cid);
  add_identity_variables(str("from"), name_addr(cobjs.get(cobj, col_cobjs_from)), v, cobj, trunk, str(), false);
  add_identity_variables(str("to"), name_addr(cobjs.get(cobj, col_cobjs_to)), v, cobj, trunk, global, true);
  add_identity_variables(str("ppi"), name_addr(legs.get(primary, col_legs_ppi)), v, cobj, trunk, str(), false);
  add_identity_variables(str("pai"), name_addr(legs.get(primary, col_legs_pai)), v, cobj, trunk, str(), false);
  add_identity_variables(str("rpi"), name_addr(legs.get(primary, col_legs_rpi)), v, cobj, trunk, str(), false);
  v[str("ani-raw")] = ani;
  add_number_forms(v, trunk, "ani", ani);
  v[str("ani-cnam")] = cnam;
  name_addr shown(uri(str("sip:") + v[str("ani")] + str("@") + trunks.get(trunk, col_trunks_reg_registrar)));
  shown.set_display_name(cnam);
  v[str("from")] = shown.compose();
}

void build_trunk_headers(int32_t trunk, int32_t domain, int32_t account, int32_t cobj, const str& destination,
                         str& from, str& to, str& p_asserted_identity, str& p_preferred_identity,
                         str& remote_party_id, str& privacy, str& charging_vector, str& request_uri,
                         str& outbound_proxy, bool clip, str& other_headers, str& diversion, str& location) {
  const call_facts facts = read_facts(cobj);
  if (!trunks.get(trunk, col_trunks_code).empty()) {
    str* const results[] = {&from,    &to,          &p_asserted_identity, &p_preferred_identity,
                            &remote_party_id, &privacy, &charging_vector, &request_uri,
                            &other_headers, &diversion, &outbound_proxy};
    script_headers(trunk, domain, account, cobj, destination, clip, facts, results);
    return;
  }
  header_variables v;
  fill_trunk_header_variables(v, trunk, domain, account, cobj, destination, clip);
  from = generate_trunk_header(trunk, v, str("\"{from-display}\" <{from-uri}>"), col_trunks_hf);
  to = generate_trunk_header(trunk, v, str("\"{to-display}\" <{to-uri}>"), col_trunks_ht);
  p_asserted_identity = generate_trunk_header(trunk, v, str(), col_trunks_hpai);
  p_preferred_identity = generate_trunk_header(trunk, v, str(), col_trunks_hppi);
  remote_party_id = generate_trunk_header(trunk, v, str(), col_trunks_hrpi);
  log_variables(trunk, domain, v);
  privacy = expand_header_template(v, trunks.get(trunk, col_trunks_hpr));
  charging_vector = expand_header_template(v, trunks.get(trunk, col_trunks_hcv));
  const str extra = trunks.get(trunk, col_trunks_user_defined_hdr);
  if (!extra.empty()) other_headers = expand_header_template(v, extra);
  const str hd = trunks.get(trunk, col_trunks_hd);
  if (hd.empty()) diversion.clear();
  else if (hd.equals_cstring("{rfc}")) diversion = cobjs.get(cobj, col_cobjs_diversion);
  else diversion = generate_trunk_header(trunk, v, str(), col_trunks_hd);
  const str hru = trunks.get(trunk, col_trunks_hru);
  if (hru.empty()) {
    request_uri = name_addr(cobjs.get(cobj, col_cobjs_to)).get_uri().to_string();
  } else {
    uri target(expand_header_template(v, hru));
    if (target.get_scheme().empty()) target.set_scheme(str("sip"));
    request_uri = target.to_string();
  }
  const str proxy = trunks.get(trunk, col_trunks_outbound_proxy);
  if (!proxy.empty()) {
    uri hop(proxy);
    if (hop.get_scheme().empty()) hop.set_scheme(str("sip"));
    outbound_proxy = hop.to_string();
  }
  if (!facts.emergency || !trunks.get(trunk, col_trunks_pidflo).equals_cstring("true")) return;
  const str url = locations.get(get_user_location(domain, account), col_locations_url);
  if (url.empty()) {
    log_routing(domain, log_cat_general, 1, [&] {
      return str::format("Could not find geolocation for emergency call from user %s", fmt_str(user_name(account)));
    });
    return;
  }
  location = str::format("<%s>", fmt_str(url));
}
