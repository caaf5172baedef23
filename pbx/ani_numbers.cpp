#include "pbx/ani_numbers.h"

#include <vector>

#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/name_addr.h"
#include "foundation/str_util.h"
#include "foundation/uri.h"
#include "pbx/routing_log.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"
#include "web/phone_number_standin.h"

namespace {

const int ani_log_level = 9;

// How a source reports itself when it is used as a rule's placeholder.
enum class log_form { none, plain, for_user };

// A named source of a caller number. `applies` false: its condition is not
// met; a source that applies may still have an empty number.
struct ani_source {
  bool applies = false;
  str number;
  str display;
  log_form form = log_form::plain;
};

int32_t id_cell(table& tb, int32_t id, const str& column) { return tb.get(id, column).to_int(); }

// The extension that placed the call object's primary leg; 0 when none.
int32_t originating_extension(int32_t cobj) {
  if (cobj == 0) return 0;
  const int32_t leg = id_cell(cobjs, cobj, col_cobjs_leg);
  const int32_t ext = leg != 0 ? id_cell(legs, leg, col_legs_ext) : 0;
  return ext != 0 && is_extension(ext) ? ext : 0;
}

// The ACD whose number an agent presents: only for an extension that uses
// its ACD's dial plan and names an ACD in `acdani`.
int32_t presented_acd(int32_t account) {
  if (account == 0 || !is_extension(account)) return 0;
  if (!get_account_setting(account, str("use_acd_dp")).equals_cstring("true")) return 0;
  const int32_t acd = id_cell(users, account, col_users_acdani);
  return account_is_acd(acd) ? acd : 0;
}

str first_plus_alias(int32_t account) {
  if (account == 0) return str();
  for (int32_t alias : user_alias.select(col_user_alias_user, str::str_int(account))) {
    const str name = user_alias.get(alias, col_user_alias_name);
    if (name.at(0) == '+') return name;
  }
  return str();
}

// The EPID the account presents; a first use stores a new one.
str account_epid(const ani_call& c) {
  const str stored = clean_phone_number(c.domain, users.get(c.account, col_users_epid));
  if (!stored.empty()) return stored;
  // An id without a row must not have a users row made up for it.
  if (!users.row_exists(c.account)) return str();
  const str epid = generate_epid();
  users.set(c.account, col_users_epid, epid, true, true);
  log_routing(c.domain, log_cat_trunk, 5, [&] {
    return str::format("Generated EPID %s for user %s", fmt_str(epid), fmt_str(user_name(c.account)));
  });
  return clean_phone_number(c.domain, epid);
}

ani_source from_of(const ani_call& c, const str& column) {
  ani_source s;
  s.applies = true;
  name_addr na(cobjs.get(c.cobj, column));
  s.number = domain_global_number(c.domain, na.get_uri().user_or_number());
  s.display = na.get_display_name();
  return s;
}

ani_source listed(const ani_call& c, const str& list, const str& display, log_form form) {
  ani_source s;
  s.applies = true;
  s.number = select_ani_from_list(c.domain, c.trunk, list, c.called);
  s.display = display;
  s.form = form;
  return s;
}

str or_else(const str& text, const str& fallback) { return text.empty() ? fallback : text; }

// Fills the source named `name`; false when the name is no source. With
// `use` false (a variable's read) nothing is generated or written.
bool source_of(const ani_call& c, const str& name, bool use, ani_source& s) {
  const int32_t u = c.account;
  if (name.equals_cstring("from")) {
    s = from_of(c, col_cobjs_from);
  } else if (name.equals_cstring("orig-from")) {
    s = from_of(c, col_cobjs_ofrom);
  } else if (name.equals_cstring("ext-ani")) {
    s = listed(c, users.get(u, col_users_ani), user_display_name(u), log_form::for_user);
  } else if (name.equals_cstring("ext-fani")) {
    s = listed(c, users.get(u, col_users_fani), or_else(get_account_setting(u, str("faxname")), user_display_name(u)),
               log_form::for_user);
  } else if (name.equals_cstring("ext-eani")) {
    s = listed(c, get_account_setting(u, str("eani")), user_display_name(u), log_form::for_user);
  } else if (name.equals_cstring("orig-ani") || name.equals_cstring("orig-fani") ||
             name.equals_cstring("orig-eani")) {
    const int32_t orig = originating_extension(c.cobj);
    if (orig == 0) return true;
    const str list = name.equals_cstring("orig-ani")    ? users.get(orig, col_users_ani)
                     : name.equals_cstring("orig-fani") ? users.get(orig, col_users_fani)
                                                        : get_account_setting(orig, str("eani"));
    s = listed(c, list, user_display_name(orig), log_form::plain);
  } else if (name.equals_cstring("ext-epid")) {
    if (u == 0 || !trunks.get(c.trunk, col_trunks_use_epid).equals_cstring("true")) return true;
    s.applies = true;
    s.form = log_form::none;
    if (use) s.number = account_epid(c);
    s.display = user_display_name(u);
  } else if (name.equals_cstring("ext-number")) {
    s.applies = true;
    s.form = log_form::none;
    s.number = first_plus_alias(u);
    s.display = user_display_name(u);
  } else if (name.equals_cstring("ext-alias")) {
    s.applies = true;
    s.form = log_form::none;
    s.number = user_name(u);
    s.display = user_display_name(u);
  } else if (name.equals_cstring("dom-ani")) {
    s = listed(c, domains.get(c.domain, col_domains_ani), domains.get(c.domain, col_domains_display), log_form::plain);
  } else if (name.equals_cstring("dom-fani")) {
    s = listed(c, domains.get(c.domain, col_domains_fani),
               or_else(domains.get(c.domain, col_domains_faxname), domains.get(c.domain, col_domains_display)),
               log_form::plain);
  } else if (name.equals_cstring("dom-eani")) {
    s = listed(c, domains.get(c.domain, col_domains_e911_ani), domains.get(c.domain, col_domains_display),
               log_form::plain);
  } else if (name.equals_cstring("acd-ani")) {
    const int32_t acd = presented_acd(u);
    if (acd == 0) return true;
    s = listed(c, users.get(acd, col_users_ani), user_display_name(acd), log_form::for_user);
  } else if (name.equals_cstring("trunk-ani")) {
    if (c.trunk == 0) return true;
    s.applies = true;
    s.number = clean_phone_number(c.domain, trunks.get(c.trunk, col_trunks_remote_party));
    s.display = trunks.get(c.trunk, col_trunks_reg_display);
  } else if (name.equals_cstring("trunk-prefix")) {
    if (c.trunk == 0) return true;
    const str prefix = trunks.get(c.trunk, col_trunks_prefix);
    const str own = user_name(u);
    if (prefix.empty() || own.empty()) return true;
    s.applies = true;
    s.number = clean_phone_number(c.domain, prefix + own);
    s.display = user_display_name(u);
  } else {
    return false;
  }
  return true;
}

bool is_variable(const str& name) {
  static const char* const names[] = {"from",    "ext-ani", "ext-fani",  "ext-eani",  "ext-number",
                                      "ext-alias", "dom-ani", "dom-fani", "dom-eani", "acd-ani",
                                      "trunk-ani", "trunk-prefix"};
  for (const char* n : names)
    if (name.equals_cstring(n)) return true;
  return false;
}

}  // namespace

str select_ani_from_list(int32_t domain, int32_t trunk, const str& list, const str& called) {
  for (const str& piece : split_str(list, ' ')) {
    if (piece.empty()) continue;
    const std::vector<str> fields = split_str(piece, ':');
    str number;
    if (fields.size() == 1) {
      number = clean_phone_number(domain, fields[0]);
    } else if (fields.size() == 2 && fields[0].at(0) == '+') {
      if (called.empty()) continue;
      str digits = uri(called).user_or_number();
      if (digits.empty()) digits = called;
      const str global = domain_global_number(domain, digits);
      if (global.left(fields[0].length()) == fields[0]) number = clean_phone_number(domain, fields[1]);
    } else if (fields.size() == 2) {
      const str name = trunk != 0 ? trunks.get(trunk, col_trunks_name) : str();
      if (name.to_lower() == fields[0].to_lower()) number = clean_phone_number(domain, fields[1]);
    }
    if (!number.empty()) return number;
  }
  return str();
}

str generate_epid() {
  for (;;) {
    str epid;
    for (int i = 0; i < 10; ++i) epid.append_char(static_cast<char>('0' + random_int() % 10));
    if (users.find(col_users_epid, epid) == 0) return epid;
  }
}

bool resolve_ani_placeholder(const ani_call& call, const str& placeholder, str& number, str& display) {
  ani_source s;
  if (!source_of(call, placeholder, true, s)) {
    s.applies = true;
    s.number = clean_phone_number(call.domain, placeholder);
  }
  if (!s.applies) return false;
  if (s.form == log_form::plain) {
    log_routing(call.domain, log_cat_trunk, ani_log_level, [&] {
      return str::format("Placeholder %s is %s", fmt_str(placeholder), fmt_str(s.number));
    });
  } else if (s.form == log_form::for_user) {
    log_routing(call.domain, log_cat_trunk, ani_log_level, [&] {
      return str::format("Placeholder %s for user %s is %s", fmt_str(placeholder), fmt_str(user_name(call.account)),
                         fmt_str(s.number));
    });
  }
  if (s.number.empty() && !placeholder.equals_cstring("ext-alias")) return false;
  number = s.number;
  display = s.display;
  return true;
}

bool ani_variable(const ani_call& call, const str& name, str& value) {
  value = str();
  if (!is_variable(name)) return false;
  ani_source s;
  source_of(call, name, false, s);
  value = s.number;
  return true;
}
