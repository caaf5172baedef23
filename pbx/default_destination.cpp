#include "pbx/default_destination.h"

#include "db/accounts/account_kinds.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/regex.h"
#include "pbx/user_accessors.h"
#include "pbx/number_lookups.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"
#include "web/form_lines_standin.h"

namespace {

// The trunk's settings and the headers of one call, read once per call.
struct destination_search {
  int32_t trunk = 0;
  int32_t domain = 0;  // the trunk's domain
  bool global = false;
  bool use_epid = false;
  bool interoffice = false;
  ::uri request_uri;
  name_addr to, from, diversion;
};

// Which text a rule matches, from its flag letters (either case).
struct rule_flags {
  bool to = false, from = false, diversion = false, name = false, host = false, count = false;
};

rule_flags read_flags(const str& letters) {
  rule_flags f;
  for (int32_t i = 0; i < letters.length(); ++i) {
    switch (letters.at(i) | 0x20) {
      case 't': f.to = true; break;
      case 'f': f.from = true; break;
      case 'i': f.diversion = true; break;
      case 'n': f.name = true; break;
      case 'd': f.host = true; break;
      case 'c': f.count = true; break;
      default: break;
    }
  }
  return f;
}

template <typename Make>
void log_search(const destination_search& s, Make make) {
  log_routing(s.domain, log_cat_trunk, 8, make);
}

void log_trying(const destination_search& s, const str& text, const str& pattern) {
  log_search(s, [&] {
    return str::format("Trying to match number %s with ERE %s", fmt_str(text), fmt_str(pattern));
  });
}

account_alias_ids with_primary_alias(int32_t user) {
  return user != 0 ? account_alias_ids{user, users.get(user, col_users_alias).to_int()} : account_alias_ids{0, 0};
}

// The number of a request URI or header brought into the trunk's numbering
// plan and then into the trunk domain's local form.
str local_number(const destination_search& s, const str& number) {
  return domain_local_number(s.domain, trunk_global_number(s.trunk, number));
}

// Applies one rule entry; number is the number it matched (empty for the
// display-name, host and leg-count sources).
str apply_rule(destination_search& s, const str& entry, str& number) {
  const char separator = static_cast<char>(entry.at(0));
  const str pattern = entry.field(0, separator);
  const rule_flags f = read_flags(entry.field(2, separator));
  if (!f.to && !f.from && !f.diversion) {
    if (f.count) return regex_replace(str::str_int(legs.count(col_legs_trunk, str::str_int(s.trunk))), entry);
    number = s.request_uri.user_or_number();
    const str matched = local_number(s, number);
    log_trying(s, matched, pattern);
    return domain_global_number_ex(s.domain, s.trunk, regex_replace(matched, entry));
  }
  name_addr& header = f.diversion ? s.diversion : f.to ? s.to : s.from;
  if (f.name) {
    const str shown = header.get_display_name();
    const str decoded = form_to_lines(pattern, false);
    const str sep(&separator, 1);
    const str rebuilt = sep + decoded + sep + entry.field(1, separator) + sep + entry.field(2, separator) + sep;
    log_trying(s, shown, decoded);
    return domain_global_number_ex(s.domain, s.trunk, regex_replace(shown, rebuilt));
  }
  if (f.host) {
    const str host = header.get_uri().get_host();
    log_trying(s, host, pattern);
    return domain_global_number_ex(s.domain, s.trunk, regex_replace(host, entry));
  }
  number = header.get_uri().user_or_number();
  const str matched = local_number(s, number);
  log_trying(s, matched, pattern);
  return domain_global_number_ex(s.domain, s.trunk, regex_replace(matched, entry));
}

// The account a destination text or fallback alias names: in the trunk
// domain, then for a global trunk in any domain by the global form.
account_alias_ids account_named(const destination_search& s, const str& name) {
  account_alias_ids found = find_account_alias(s.domain, name);
  if (found.first == 0 && s.global)
    found = find_account_alias_any_domain(domain_global_number_ex(s.domain, s.trunk, name));
  return found;
}

// One entry of the rules; true when it decided the call.
bool try_entry(destination_search& s, const str& entry, int32_t& domain, account_alias_ids& account,
               str& destination) {
  const char separator = static_cast<char>(entry.at(0));
  const str pattern = entry.field(0, separator);
  const str replacement = entry.field(1, separator);
  const str fallback = entry.field(3, separator);
  const bool plain = is_valid_account_name(entry) || entry.length() < 4 || pattern.empty() || replacement.empty();
  str number;
  str result = plain ? entry : apply_rule(s, entry, number);
  if (plain) number = entry;
  account_alias_ids found{0, 0};
  if (!result.empty()) {
    log_search(s, [&] { return str::format("Send call to extension ERE returned %s", fmt_str(result)); });
    // An empty number would match every account without an EPID.
    if (s.use_epid && !number.empty()) {
      log_search(s, [&] { return str::format("Looking for EPID %s", fmt_str(number)); });
      found = with_primary_alias(users.find(col_users_epid, number));
    }
    if (found.first == 0) found = account_named(s, result);
  }
  if (found.first == 0 && !fallback.empty()) {
    found = account_named(s, fallback);
    if (found.first != 0) result = user_alias.get(found.second, col_user_alias_name);
  }
  if (found.first != 0) {
    destination = result;
    account = found;
    domain = user_domain(found.first);
    return true;
  }
  if (s.interoffice && !result.empty()) {
    destination = result;
    domain = s.domain;
    return true;
  }
  log_search(s, [&] {
    return str::format("User %s not found in domain %s", fmt_str(result), fmt_str(domain_name(s.domain)));
  });
  return false;
}

void apply_rules(destination_search& s, const str& text, int32_t& domain, account_alias_ids& account,
                 str& destination) {
  const str rules = text.empty() ? str("!(.*)!\\1!u!") : text;
  for (int32_t k = 0;; ++k) {
    const str entry = rules.field(k, ' ');
    if (entry.empty() || try_entry(s, entry, domain, account, destination)) return;
  }
}

// The domain's default destination for the request URI's number.
void apply_default(const destination_search& s, int32_t& domain, account_alias_ids& account, str& destination) {
  ::uri request_uri(s.request_uri);
  const str number = trunk_global_number(s.trunk, request_uri.user_or_number());
  log_search(s, [&] {
    return str::format("Trying to find default destination for number %s",
                       fmt_str(domain_local_number(s.domain, number)));
  });
  account_alias_ids found = find_account_alias(s.domain, number);
  if (found.first == 0 && s.global && number.at(0) == '+') found = find_account_alias_any_domain(number);
  if (found.first == 0)
    found = with_primary_alias(find_account(s.domain, domains.get(s.domain, col_domains_defaa)));
  for (const char* type : {"hunts", "attendants", "extensions"}) {
    if (found.first != 0) break;
    const resultset kind = select_enabled_accounts2(col_users_domain, str::str_int(s.domain), col_users_type, str(type));
    if (!kind.empty()) found = with_primary_alias(kind.first_id());
  }
  if (found.first != 0) {
    log_search(s, [&] { return str::format("Using default destination %s", fmt_str(number)); });
    destination = number;
    account = found;
    domain = user_domain(found.first);
  } else if (s.interoffice && !number.empty()) {
    log_search(s, [&] { return str::format("Using default interoffice destination %s", fmt_str(number)); });
    destination = number;
    domain = s.domain;
  } else {
    log_search(s, [&] {
      return str::format("User %s not found in the domain %s", fmt_str(number), fmt_str(domain_name(s.domain)));
    });
  }
}

}  // namespace

void find_default_destination(int32_t trunk, const ::uri& request_uri, const name_addr& to, const name_addr& from,
                              const name_addr& diversion, int32_t& domain, account_alias_ids& account,
                              str& destination) {
  domain = 0;
  account = {0, 0};
  destination = str();
  destination_search s;
  s.trunk = trunk;
  s.domain = trunks.get(trunk, col_trunks_domain).to_int();
  s.global = trunks.get(trunk, col_trunks_global).equals_cstring("true");
  s.use_epid = trunks.get(trunk, col_trunks_use_epid).equals_cstring("true");
  s.interoffice = trunks.get(trunk, col_trunks_interoffice).equals_cstring("true");
  s.request_uri = request_uri;
  s.to = to;
  s.from = from;
  s.diversion = diversion;
  const str rules = trunks.get(trunk, col_trunks_dial_extension);
  if (rules.equals_cstring("!")) apply_default(s, domain, account, destination);
  else apply_rules(s, rules, domain, account, destination);
}
