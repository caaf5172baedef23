#include "pbx/dial_plan.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/account_state_standin.h"
#include "pbx/user_accessors.h"
#include "pbx/co_line_allocation.h"
#include "pbx/dial_plan_rules.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"

namespace {

struct rule {
  int32_t preference;
  int32_t id;
};

// Column numbers of the cells a walk reads of every rule and its trunk,
// looked up once per evaluation: by name, the lookup costs more than the
// read itself.
struct columns {
  int32_t dis = dial_plan_entry.column_number(col_dial_plan_entry_dis);
  int32_t preference = dial_plan_entry.column_number(col_dial_plan_entry_preference);
  int32_t sf = dial_plan_entry.column_number(col_dial_plan_entry_sf);
  int32_t trunk = dial_plan_entry.column_number(col_dial_plan_entry_trunk);
  int32_t pattern = dial_plan_entry.column_number(col_dial_plan_entry_pattern);
  int32_t replacement = dial_plan_entry.column_number(col_dial_plan_entry_replacement);
  int32_t trunk_dis = trunks.column_number(col_trunks_dis);
  int32_t trunk_type = trunks.column_number(col_trunks_type);
};

// The cell, empty for a missing row or an unknown column.
str cell(const table& t, int32_t id, int32_t column) {
  return column < 0 ? str() : row_cell_at(t.peek_row(id), column);
}

// The enabled rules of the plan in ascending preference; equal preferences
// keep the order of the query.
std::vector<rule> plan_rules(int32_t plan, const columns& c) {
  std::vector<rule> rules;
  for (int32_t id : dial_plan_entry.select(col_dial_plan_entry_id, str::str_int(plan))) {
    if (cell(dial_plan_entry, id, c.dis).equals_cstring("true")) continue;
    rules.push_back({cell(dial_plan_entry, id, c.preference).to_int(), id});
  }
  std::stable_sort(rules.begin(), rules.end(), [](const rule& a, const rule& b) { return a.preference < b.preference; });
  return rules;
}

str trunk_registrar(int32_t trunk) {
  const str registrar = trunks.get(trunk, col_trunks_reg_registrar);
  return registrar.empty() ? trunks.get(trunk, col_trunks_outbound_proxy) : registrar;
}

// The name of a CO line's account (the line's number), empty when the line
// has none.
str co_line_name(int32_t co_line) {
  if (co_line == 0) return str();
  const int32_t account = users.find2(col_users_id, str::str_int(co_line), col_users_type, str("colines"));
  if (account == 0) return str();
  return user_alias.get(users.get(account, col_users_alias).to_int(), col_user_alias_name);
}

void set_common(regex_variables& v, const str& registrar, const str& domain_text, const str& line, int32_t user) {
  v.set('r', registrar);
  v.set('c', line);
  v.set('d', domain_text);
  v.set('x', users.get(user, col_users_param1));
  v.set('y', users.get(user, col_users_param2));
  v.set('z', users.get(user, col_users_param3));
}

// Everything one evaluation reads once and hands to every rule.
struct walk {
  int32_t domain;
  int32_t user;
  const str& number;
  int32_t co_line;
  columns cols;
  str plan_name;
  str domain_text;
  str target;  // number "@" domain: what regular expressions are matched against
};

void log_evaluating(const walk& w, const str& what) {
  log_routing(w.domain, log_cat_trunk, 9, [&] {
    return str::format("Dialplan: Evaluating %s against %s", fmt_str(what), fmt_str(w.target));
  });
}

// A simple pattern that did not match rewrites to nothing whatever the
// replacement: the rule is done without building its variables.
bool simple_miss(const walk& w, const str& pattern, bool simple, const str& matched) {
  if (!simple || !matched.empty()) return false;
  log_evaluating(w, pattern);
  return true;
}

// The rule's rewritten number or URI, empty when it does not match. host is
// the URI's host for a simple pattern: the domain for a Try Loopback rule,
// the registrar for a trunk.
str rewrite(const walk& w, const str& pattern, bool simple, const str& matched, const str& replacement,
            const str& host, char kind, const regex_variables& variables) {
  const str r = replacement.empty() ? str("*") : replacement;
  if (simple) {
    log_evaluating(w, pattern);
    if (kind == '-') return matched;
    if (kind == '+') return dial_plan_number(matched, r, variables);
    return dial_plan_request_uri(r, matched, host, variables);
  }
  const str expression = str::format("!%s!%s!i", fmt_str(pattern), fmt_str(dial_plan_uri_template(r)));
  log_evaluating(w, expression);
  return regex_substitute(w.target, expression, variables);
}

// The account a Try Loopback URI names: a global number's owner in any
// domain first, else the user part in the URI's domain.
int32_t loopback_account(const str& global, ::uri& target) {
  if (global.empty()) return 0;  // an empty name would find any alias row without one
  const int32_t owner = user_alias.get(user_alias.find(col_user_alias_name, global), col_user_alias_user).to_int();
  if (owner != 0) return owner;
  const int32_t domain = find_domain(target.get_host());
  return domain != 0 ? find_account(domain, target.user_or_number()) : 0;
}

bool service_flag_skips(const walk& w, int32_t id, int32_t preference) {
  const str flag = cell(dial_plan_entry, id, w.cols.sf);
  if (flag.empty()) return false;
  const int32_t account = find_account(w.domain, flag);
  if (account == 0 || !service_flag_active(account).equals_cstring("true")) return false;
  log_routing(w.domain, log_cat_trunk, 7, [&] {
    return str::format("Skip rule %d because of service flag %s", fmt_int(preference), fmt_str(flag));
  });
  return true;
}

// A trunk the rule may not use: disabled, an unregistered registration
// trunk, or not the trunk of the CO line the call is restricted to.
bool trunk_unusable(const walk& w, int32_t trunk) {
  if (cell(trunks, trunk, w.cols.trunk_dis).equals_cstring("true")) {
    log_routing(w.domain, log_cat_trunk, 6, [&] {
      return str::format("The trunk %s is disabled. Skipping it...", fmt_str(trunks.get(trunk, col_trunks_name)));
    });
    return true;
  }
  if (cell(trunks, trunk, w.cols.trunk_type).equals_cstring("register") &&
      trunks.get(trunk, col_trunks_status).to_int() != 200) {
    log_routing(w.domain, log_cat_trunk, 6, [&] {
      return str::format("The registration type trunk %s is not registered. Skipping it...",
                         fmt_str(trunks.get(trunk, col_trunks_name)));
    });
    return true;
  }
  if (w.co_line != 0 && !co_line_free_on_trunk(trunk, w.co_line)) {
    const str line = co_line_name(w.co_line);
    if (!line.empty())
      log_routing(w.domain, log_cat_trunk, 9, [&] {
        return str::format("Skipping pattern match because call is restricted to CO-line %s", fmt_str(line));
      });
    return true;
  }
  return false;
}

}  // namespace

bool co_line_free_on_trunk(int32_t trunk, int32_t co_line) {
  return colines.get(co_line, col_colines_trunk).to_int() == trunk && colines.get(co_line, col_colines_leg).empty();
}

void dial_plan_variables(regex_variables& variables, int32_t domain, int32_t trunk, int32_t user) {
  set_common(variables, trunk_registrar(trunk), domain_name(domain), str(), user);
}

dial_result (*evaluate_dial_plan_hook)(int32_t plan, int32_t start, int32_t& trunk, str& request_uri,
                                       int32_t& preference, bool& loopback) = nullptr;

dial_result evaluate_dial_plan(int32_t plan, int32_t domain, int32_t user, const str& number, int32_t co_line,
                               int32_t& trunk, str& request_uri, int32_t& preference, int32_t start, bool& loopback,
                               str& co_line_number) {
  trunk = 0;
  preference = start;
  loopback = false;
  if (evaluate_dial_plan_hook) return evaluate_dial_plan_hook(plan, start, trunk, request_uri, preference, loopback);
  dial_result result;
  result.code = dial_plan_no_route;
  if (plan == 0 || !dial_plan.row_exists(plan)) {
    log_routing(domain, log_cat_trunk, 5, [&] {
      return user != 0 ? str::format("No dial plan for user %s available", fmt_str(user_name(user)))
                       : str("No dial plan available");
    });
    return result;
  }
  walk w{domain, user, number, co_line, columns(), dial_plan.get(plan, col_dial_plan_name), domain_name(domain),
         str()};
  w.target = number + str("@") + w.domain_text;
  for (const rule& rl : plan_rules(plan, w.cols)) {
    if (rl.preference <= start || service_flag_skips(w, rl.id, rl.preference)) continue;
    const str kind_text = cell(dial_plan_entry, rl.id, w.cols.trunk);
    const str pattern = cell(dial_plan_entry, rl.id, w.cols.pattern);
    bool simple = false;
    str matched;
    dial_plan_match(domain, pattern, number, simple, matched);
    const str replacement = cell(dial_plan_entry, rl.id, w.cols.replacement);
    trunk = kind_text.to_int();
    const char kind = kind_text.equals_cstring("-")   ? '-'
                      : kind_text.equals_cstring("+") ? '+'
                      : kind_text.equals_cstring("*") ? '*'
                      : trunk != 0                    ? 't'
                                                      : 0;
    regex_variables vars;
    if (kind == '-' || kind == '+') {
      trunk = 0;
      if (simple_miss(w, pattern, simple, matched)) continue;
      dial_plan_variables(vars, domain, 0, user);
      const str r = rewrite(w, pattern, simple, matched, replacement, w.domain_text, kind, vars);
      if (r.empty()) continue;
      if (kind == '-') {
        log_routing(domain, log_cat_trunk, 5, [&] {
          return str::format("Dialplan %s: %s is not allowed", fmt_str(w.plan_name), fmt_str(w.target));
        });
        result.code = dial_plan_not_allowed;
        result.text = replacement;
        return result;
      }
      log_routing(domain, log_cat_trunk, 5, [&] {
        return str::format("Dialplan \"%s\": %s goes to extension", fmt_str(w.plan_name), fmt_str(r));
      });
      const int32_t account = find_account(domain, r);
      if (account != 0 && is_extension(account)) {
        request_uri = r;
        result.code = dial_plan_extension;
        return result;
      }
      log_routing(domain, log_cat_trunk, 5, [&] {
        return str::format("Dialplan \"%s\": %s is not an extension in domain %s", fmt_str(w.plan_name), fmt_str(r),
                           fmt_str(w.domain_text));
      });
    } else if (kind == '*') {
      trunk = 0;
      if (simple_miss(w, pattern, simple, matched)) continue;
      set_common(vars, str("localhost"), w.domain_text, str(), user);
      const str r = rewrite(w, pattern, simple, matched, replacement, w.domain_text, kind, vars);
      if (r.empty()) continue;
      ::uri target(r);
      const str global = domain_global_number(domain, target.user_or_number());
      const int32_t account = loopback_account(global, target);
      if (account != 0 && !users.get(account, col_users_disabled).equals_cstring("true")) {
        request_uri = str::format("sip:%s@%s;user=phone", fmt_str(global), fmt_str(domain_name(user_domain(account))));
        preference = rl.preference;
        loopback = true;
        log_routing(domain, log_cat_trunk, 5, [&] {
          return str::format("Dialplan \"%s\": Match %s to %s on Try Loopback trunk", fmt_str(w.plan_name),
                             fmt_str(w.target), fmt_str(request_uri));
        });
        result.code = dial_plan_matched;
        return result;
      }
      log_routing(domain, log_cat_trunk, 8, [&] {
        return str::format("Dialplan \"%s\": %s not found in the local system for the Try Loopback",
                           fmt_str(w.plan_name), fmt_str(w.target));
      });
    } else if (kind == 't') {
      if (trunk_unusable(w, trunk) || simple_miss(w, pattern, simple, matched)) continue;
      const str registrar = trunk_registrar(trunk);
      set_common(vars, registrar, w.domain_text, str(), user);
      str r = rewrite(w, pattern, simple, matched, replacement, registrar, kind, vars);
      if (r.empty()) continue;
      // A line is chosen only for a rule that matched: choosing one may
      // release an expired seizure or send the trunk's busy notice.
      int32_t line = co_line;
      if (line == 0) allocate_co_line(trunk, str("i"), line, user, ::uri(), name_addr(), name_addr());
      co_line_number = co_line_name(line);
      if (!co_line_number.empty() && replacement.find(str("\\c")) >= 0) {
        vars.set('c', co_line_number);
        r = rewrite(w, pattern, simple, matched, replacement, registrar, kind, vars);
        if (r.empty()) continue;
      }
      request_uri = r;
      preference = rl.preference;
      log_routing(domain, log_cat_trunk, 5, [&] {
        return str::format("Dialplan \"%s\": Match %s to %s on trunk %s", fmt_str(w.plan_name), fmt_str(w.target),
                           fmt_str(r), fmt_str(trunks.get(trunk, col_trunks_name)));
      });
      result.code = dial_plan_matched;
      return result;
    }
  }
  return result;
}

int32_t get_acd_dial_plan(int32_t agent, int32_t acd, int32_t domain) {
  if (acd == 0) return 0;
  const str own = users.get(acd, col_users_dial_plan);
  if (!own.empty()) {
    log_routing(domain, log_cat_app, 5, [&] {
      return str::format("Agent %s using ACD %s dialplan", fmt_str(user_name(agent)), fmt_str(user_name(acd)));
    });
    return own.to_int();
  }
  log_routing(domain, log_cat_app, 5, [&] {
    return str::format("Agent %s on ACD %s trying to use domain default dialplan", fmt_str(user_name(agent)),
                       fmt_str(user_name(acd)));
  });
  const int32_t plan = domains.get(domain, col_domains_default_dialplan).to_int();
  if (plan == 0)
    log_routing(domain, log_cat_app, 5,
                [&] { return str::format("Domain %s does not have dialplan set", fmt_str(domain_name(domain))); });
  return plan;
}
