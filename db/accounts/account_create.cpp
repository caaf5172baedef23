#include "db/accounts/account_create.h"

#include <utility>

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/trunks/trunk_setup.h"
#include "pbx/user_accessors.h"
#include "web/phone_number_standin.h"
#include "web/web_session_standin.h"

namespace {

void log_config(int level, int32_t domain_id, const str& text) {
  if (should_log(log_cat_config, level))
    log_add_message_global(log_cat_config, level, domain_id, text, str());
  if (domain_id > 0 && should_log_domain(log_cat_config, level, domain_id))
    log_add_message_domain(log_cat_config, level, domain_id, text, str());
}

bool starts_with_plus(const str& text) { return !text.empty() && text.at(0) == '+'; }

// Six or more bytes, or a "+" number, is a number that reaches the account
// from outside; shorter names are dialled inside the domain.
str alias_type(const str& key) { return starts_with_plus(key) || key.length() > 5 ? "did" : "acc"; }

}  // namespace

bool is_account_type(const str& text) {
  static const char* const types[] = {"extensions", "attendants", "callingcards", "hunts",
                                      "hoots",      "srvflags",   "ivrnodes",     "alerts",
                                      "colines",    "acds",       "conferences",  "orbits"};
  for (const char* type : types)
    if (text.equals_cstring(type)) return true;
  return false;
}

void domain_alias_name_set(int32_t domain_id, std::set<str>& out) {
  const resultset rows = user_alias.select("domain", str::str_int(domain_id));
  for (int32_t id : rows) {
    str name = user_alias.get(id, "name");
    if (!starts_with_plus(name)) out.insert(std::move(name));
  }
}

str find_extension_by_name(const str& domain_id_text, const str& name) {
  const int32_t alias = user_alias.find2("domain", domain_id_text, "name", name);
  if (alias == 0) return str();
  str account = user_alias.get(alias, "user");
  if (users.get(account.to_int(), "type") != "extensions") return str();
  return account;
}

str create_account(int32_t domain_id, int32_t account_id, const std::vector<str>& names,
                   const str& type, bool is_system_admin, bool plus_names_per_domain) {
  if (!is_account_type(type)) return "invalid_user_type";

  std::vector<std::pair<str, str>> pairs;  // (key, name as given)
  pairs.reserve(names.size());
  for (const str& name : names) {
    str key = clean_phone_number(domain_id, name);
    if (!key.empty()) pairs.emplace_back(std::move(key), name);
  }
  if (pairs.empty()) {
    log_config(5, domain_id, "No username provided");
    return "no_username";
  }

  const str domain_text = str::str_int(domain_id);
  for (const auto& [key, given] : pairs) {
    // A name outside the syntax could never be dialled or addressed, and
    // may carry bytes that break the pages and files that show it.
    if (!is_valid_account_name(key)) {
      log_config(5, domain_id, str::format("Create user: Invalid username %s", fmt_str(given)));
      return "no_username";
    }
    const int32_t alias = starts_with_plus(key) && !plus_names_per_domain
                              ? user_alias.find("name", key)
                              : user_alias.find2("domain", domain_text, "name", key);
    const int32_t owner = alias ? user_alias.get(alias, "user").to_int() : 0;
    const bool owned_by_other = account_id == 0 || owner != account_id;
    if (owner != 0 && owned_by_other) {
      log_config(5, domain_id,
                 str::format("Create user: The name %s is already in use", fmt_str(given)));
      return "user_exists";
    }
    if (starts_with_plus(key) && !is_system_admin && owned_by_other &&
        !ctrl_read_registry(reg_ani_dom_admin).equals_cstring("true")) {
      log_config(5, domain_id, str::format("No permission to setup %s", fmt_str(given)));
      return "user_exists";
    }
  }

  std::set<str> names_before;
  domain_alias_name_set(domain_id, names_before);

  if (account_id == 0) {
    account_id = users.create_row(false);
    log_config(5, domain_id, str::format("Creating new user with id %d", fmt_int(account_id)));
  }
  const str account_text = str::str_int(account_id);
  const resultset old_aliases = user_alias.select("user", account_text);
  for (int32_t alias : old_aliases) {
    log_config(5, domain_id,
               str::format("Deleting existing alias %d of user %d", fmt_int(alias),
                           fmt_int(account_id)));
    user_alias.delete_row(alias);
  }

  bool first = true;
  for (const auto& [key, given] : pairs) {
    const int32_t alias = user_alias.create_row(false);
    log_config(3, domain_id, str::format("Add user alias with id %d", fmt_int(alias)));
    if (first) {
      users.set(account_id, "type", type, false, true);
      log_config(5, domain_id,
                 str::format("Set type %s for user id %d", fmt_str(type), fmt_int(account_id)));
      users.set(account_id, "alias", str::str_int(alias), false, true);
      users.set(account_id, "domain", domain_text, true, true);
      first = false;
    }
    user_alias.set(alias, "user", account_text, false, true);
    user_alias.set(alias, "domain", domain_text, false, true);
    user_alias.set(alias, "name", key, false, true);
    user_alias.set(alias, "type", alias_type(key), false, true);
    user_alias.set(alias, "display", given, true, true);
  }

  // A trunk's configuration carries the plain names of its domain.
  std::set<str> names_after;
  domain_alias_name_set(domain_id, names_after);
  if (names_after != names_before) {
    const resultset domain_trunks = trunks.select("domain", domain_text);
    for (int32_t trunk : domain_trunks) setup_trunk(trunk);
  }
  return account_text;
}

int32_t create_account_from_session(web_session& session, const std::vector<str>& names,
                                    const str& type) {
  const int32_t account_id = session.get("id").to_int();
  const int32_t domain_id = session.get("domain").to_int();
  const str answer = create_account(domain_id, account_id, names, type,
                                    is_system_admin_role(session.role), false);
  if (answer.empty() || answer.at(0) < '0' || answer.at(0) > '9') {
    session.set(answer, "true");
    return 0;
  }
  const int32_t id = answer.to_int();
  session.set("user_created", "true");
  session.set("user_primary", user_name(id));
  return id;
}
