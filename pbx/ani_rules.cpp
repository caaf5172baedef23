#include "pbx/ani_rules.h"

#include <vector>

#include "db/accounts/account_kinds.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "pbx/account_state_standin.h"
#include "pbx/ani_numbers.h"
#include "pbx/pattern_match.h"
#include "pbx/routing_log.h"
#include "pbx/user_accessors.h"

namespace {

const char* const regular_with_trunk = "fax:ext-fani fax:dom-fani acd-ani ext-ani trunk-prefix dom-ani trunk-ani from";
// Without a trunk the caller's own From is never presented.
const char* const regular_without_trunk = "fax:ext-fani fax:dom-fani acd-ani ext-ani trunk-prefix dom-ani trunk-ani";
const char* const emergency_default = "ext-eani dom-eani ext-epid";

str rule_set_for(int32_t trunk, bool emergency) {
  if (emergency) {
    const str own = trunk != 0 ? trunks.get(trunk, col_trunks_ani_emergency) : str();
    return own.empty() ? str(emergency_default) : own;
  }
  if (trunk == 0) return str(regular_without_trunk);
  const str own = trunks.get(trunk, col_trunks_ani_regular);
  return own.empty() ? str(regular_with_trunk) : own;
}

void log_ani(int32_t domain, int level, const auto& make) { log_routing(domain, log_cat_trunk, level, make); }

// The call object's cells the named conditions read; all empty without one.
struct call_cells {
  str flag, type, leg_trunk, leg_ext;
  explicit call_cells(int32_t cobj) {
    if (cobj == 0) return;
    flag = cobjs.get(cobj, col_cobjs_flag);
    type = cobjs.get(cobj, col_cobjs_type);
    const int32_t leg = cobjs.get(cobj, col_cobjs_leg).to_int();
    if (leg == 0) return;
    leg_trunk = legs.get(leg, col_legs_trunk);
    leg_ext = legs.get(leg, col_legs_ext);
  }
};

// The nine named conditions; false when the word is none of them.
bool named_condition(const str& word, const call_cells& c, bool clip, bool& holds) {
  if (word.equals_cstring("from-trunk")) holds = !c.leg_trunk.empty();
  else if (word.equals_cstring("from-cell")) holds = !c.leg_trunk.empty() && !c.leg_ext.empty();
  else if (word.equals_cstring("from-teams"))
    holds = !c.leg_ext.empty() && !c.leg_trunk.empty() &&
            trunks.get(c.leg_trunk.to_int(), col_trunks_teams).equals_cstring("true");
  else if (word.equals_cstring("from-ext")) holds = !c.leg_ext.empty();
  else if (word.equals_cstring("clip")) holds = clip;
  else if (word.equals_cstring("fax")) holds = c.flag.equals_cstring("fax");
  else if (word.equals_cstring("disa")) holds = c.flag.equals_cstring("disa");
  else if (word.equals_cstring("hunt")) holds = c.type.equals_cstring("hunt");
  else if (word.equals_cstring("acd")) holds = c.type.equals_cstring("acd");
  else return false;
  return true;
}

bool begins(const str& word, const char* prefix, str& rest) {
  const str p(prefix);
  if (word.left(p.length()) != p) return false;
  rest = word.substr_from(p.length());
  return true;
}

// A comparison of the value with the rest of the word; false when the word
// is no comparison.
bool comparison(const str& word, const str& value, bool& holds) {
  str rest;
  if (begins(word, "length=", rest)) holds = value.length() == rest.to_int();
  else if (begins(word, "ge=", rest)) holds = !(value < rest);
  else if (begins(word, "le=", rest)) holds = !(value > rest);
  else if (begins(word, "gt=", rest)) holds = value > rest;
  else if (begins(word, "lt=", rest)) holds = value < rest;
  else if (begins(word, "eq=", rest)) holds = value == rest;
  else return false;
  return true;
}

// The account's name matches the pattern; a service flag must also be on.
bool account_matches(int32_t domain, int32_t account, const str& pattern) {
  const str name = user_name(account);
  if (!pattern_match(name, pattern)) return false;
  if (!account_is_srvflag(account)) return true;
  if (!service_flag_active(account).equals_cstring("true")) return false;
  log_ani(domain, 8, [&] { return str::format("Match service flag %s", fmt_str(name)); });
  return true;
}

// Whether every condition of the rule holds (the last field excluded).
bool conditions_hold(const std::vector<str>& fields, const ani_call& call, const call_cells& cells, bool clip,
                     const str& rule_set) {
  str value;
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    const str& field = fields[i];
    const bool negated = field.at(0) == '!';
    const str word = (negated ? field.substr_from(1) : field).to_lower();
    str rest;
    if (begins(word, "var=", rest)) {
      if (!ani_variable(call, rest, value)) {
        log_ani(call.domain, 3,
                [&] { return str::format("Unknown variable %s in %s", fmt_str(rest), fmt_str(rule_set)); });
      }
      continue;
    }
    bool holds = false;
    if (named_condition(word, cells, clip, holds)) {
      if (holds) log_ani(call.domain, 8, [&] { return str::format("Match condition %s", fmt_str(word)); });
    } else if (!comparison(word, value, holds)) {
      holds = account_matches(call.domain, call.account, word);
    }
    if (holds == negated) return false;
  }
  return true;
}

}  // namespace

bool apply_ani_rules(int32_t domain, int32_t account, int32_t trunk, int32_t cobj, bool emergency, bool clip,
                     bool fax, const str& called, str& number, str& display) {
  const str rule_set = rule_set_for(trunk, emergency);
  log_ani(domain, 8, [&] {
    return str::format("Using rule set \"%s\" for user %s", fmt_str(rule_set), fmt_str(user_name(account)));
  });
  const ani_call call{domain, account, trunk, cobj, called};
  const call_cells cells(cobj);
  for (const str& rule : split_str(rule_set, ' ')) {
    log_ani(domain, 8, [&] { return str::format("Processing rule %s", fmt_str(rule)); });
    const std::vector<str> fields = split_str(rule, ':');
    if (!conditions_hold(fields, call, cells, clip, rule_set)) continue;
    str found, name;
    if (!resolve_ani_placeholder(call, fields.back(), found, name)) continue;
    number = found;
    display = name;
    log_ani(domain, 8, [&] { return str::format("Using %s %s", fmt_str(number), fmt_str(display)); });
    return true;
  }
  if (!emergency) return false;
  log_ani(domain, 4, [] { return str("No ANI found for emergency call, trying regular ANI"); });
  return apply_ani_rules(domain, account, trunk, cobj, false, clip, fax, called, number, display);
}
