#include "db/accounts/permissions.h"

#include <cstddef>
#include <cstdint>

#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/user_accessors.h"

namespace {

const int message_level = 8;

const char* const standard_words[] = {"call", "cell", "blf", "pickup", "web", "app", "ahrec", "page"};

const str& star() {
  static const str text("*");
  return text;
}

// Hotel rooms and residents may only call (and, on a target, page).
bool is_restricted_usage(const str& usage) {
  return usage.equals_cstring("hotel") || usage.equals_cstring("resident");
}

// Whether some row holds both values. Through the two value indexes when
// the columns have them: the smaller id set is walked and each id looked up
// in the other, so neither a large group nor a system-wide "*" list is
// scanned row by row.
bool any_row_with(const table& t, const str& column1, const str& value1, const str& column2,
                  const str& value2) {
  const int32_t n1 = t.column_number(column1);
  const int32_t n2 = t.column_number(column2);
  if (n1 < 0 || n2 < 0) return false;
  auto index1 = t.indexes.find(n1);
  auto index2 = t.indexes.find(n2);
  if (index1 == t.indexes.end() || index2 == t.indexes.end())
    return t.find2(column1, value1, column2, value2) != 0;
  auto ids1 = index1->second.find(value1);
  if (ids1 == index1->second.end()) return false;
  auto ids2 = index2->second.find(value2);
  if (ids2 == index2->second.end()) return false;
  const resultset& small = ids1->second.size() <= ids2->second.size() ? ids1->second : ids2->second;
  const resultset& large = &small == &ids1->second ? ids2->second : ids1->second;
  for (int32_t id : small)
    if (large.contains(id)) return true;
  return false;
}

bool has_member_row(const str& group_id, const str& user) {
  return any_row_with(group_members, col_group_members_ref, group_id, col_group_members_user, user);
}

bool member_text(const str& group_id, const str& account_id) {
  return has_member_row(group_id, account_id) || has_member_row(group_id, star());
}

bool has_access_row(const str& group_id, const str& target_id) {
  return any_row_with(group_access, col_group_access_ref, group_id, col_group_access_user,
                      target_id);
}

bool group_has_word(const str& group_id, const str& word) {
  return any_row_with(group_permissions, col_group_permissions_ref, group_id,
                      col_group_permissions_name, word);
}

resultset domain_groups(int32_t domain) {
  return groups.select(col_groups_domain, str::str_int(domain));
}

// A cell holding a row id as the tables write it: decimal digits without a
// leading zero. Any other text names no row (0), exactly as a text
// comparison with the id's decimal form would find no match.
int32_t canonical_id(const str& text) {
  const int32_t n = text.length();
  if (n == 0 || n > 10 || text.at(0) == '0') return 0;
  int64_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = text.at(i);
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

// The cell of a row by column number; empty for a missing row or column.
const str& cell(const table& t, int32_t column, int32_t row) {
  const table_row* r = t.find_row(row);
  if (r == nullptr || column < 0 || static_cast<size_t>(column) >= r->cells.size()) return empty_str;
  return r->cells[static_cast<size_t>(column)];
}

// The groups of the domain whose members include the account, directly or
// through "*". Found from the member rows rather than by asking every group
// of the domain: an account sits in a few groups, a domain may have many.
resultset member_groups(const resultset& of_domain, const str& account_id) {
  resultset out;
  const int32_t ref = group_members.column_number(col_group_members_ref);
  for (int32_t row : group_members.select(col_group_members_user, account_id)) {
    const int32_t group = canonical_id(cell(group_members, ref, row));
    if (group != 0 && of_domain.contains(group)) out.push_back(group);
  }
  const resultset everybody = group_members.select(col_group_members_user, star());
  if (everybody.size() <= of_domain.size()) {
    for (int32_t row : everybody) {
      const int32_t group = canonical_id(cell(group_members, ref, row));
      if (group != 0 && of_domain.contains(group)) out.push_back(group);
    }
  } else {
    for (int32_t group : of_domain)
      if (has_member_row(str::str_int(group), star())) out.push_back(group);
  }
  return out;
}

// Some group of the set has the word: through the word's rows or through
// the groups, whichever list is shorter.
bool some_group_has_word(const resultset& of_domain, const str& word) {
  const resultset rows = group_permissions.select(col_group_permissions_name, word);
  if (rows.size() <= of_domain.size()) {
    const int32_t ref = group_permissions.column_number(col_group_permissions_ref);
    for (int32_t row : rows) {
      const int32_t group = canonical_id(cell(group_permissions, ref, row));
      if (group != 0 && of_domain.contains(group)) return true;
    }
    return false;
  }
  for (int32_t group : of_domain)
    if (group_has_word(str::str_int(group), word)) return true;
  return false;
}

// The text is built only when a log takes it.
template <typename Build>
void log_refusal(int32_t domain, Build build) {
  const bool system = should_log(log_cat_general, message_level);
  const bool own = domain > 0 && should_log_domain(log_cat_general, message_level, domain);
  if (!system && !own) return;
  const str text = build();
  if (system) log_add_message_global(log_cat_general, message_level, domain, text, empty_str);
  if (own) log_add_message_domain(log_cat_general, message_level, domain, text, empty_str);
}

// Does the scope of a group the actor belongs to admit the target?
bool scope_admits(const str& group_id, const str& target_id) {
  const str scope = groups.get(group_id.to_int(), col_groups_scope);
  if (scope.equals_cstring("public")) return true;
  if (scope.equals_cstring("specific")) return has_access_row(group_id, target_id);
  if (scope.equals_cstring("except")) return !has_access_row(group_id, target_id);
  return member_text(group_id, target_id);
}

}  // namespace

bool is_standard_permission(const str& word) {
  for (const char* each : standard_words)
    if (word.equals_cstring(each)) return true;
  return false;
}

bool is_group_member(int32_t group, int32_t account) {
  return member_text(str::str_int(group), str::str_int(account));
}

void add_group_member(int32_t group, int32_t account) {
  if (is_group_member(group, account)) return;
  const int32_t row = group_members.create_row(true);
  if (row == 0) return;
  group_members.set(row, col_group_members_ref, str::str_int(group), false, true);
  group_members.set(row, col_group_members_user, str::str_int(account), true, true);
}

resultset get_group_member_accounts(int32_t group) {
  const resultset rows = group_members.select(col_group_members_ref, str::str_int(group));
  resultset out;
  for (int32_t row : rows) {
    const str user = group_members.get(row, col_group_members_user);
    if (user == star())
      return select_enabled_accounts2(col_users_domain, groups.get(group, col_groups_domain),
                                      col_users_type, str("extensions"));
    out.push_back(user.to_int());
  }
  return out;
}

resultset get_group_access_accounts(int32_t group) {
  const resultset rows = group_access.select(col_group_access_ref, str::str_int(group));
  resultset out;
  for (int32_t row : rows) out.push_back(group_access.get(row, col_group_access_user).to_int());
  return out;
}

bool group_applies_to_account(int32_t group, int32_t account) {
  const str account_id = str::str_int(account);
  if (groups.get(group, col_groups_owner) == account_id) return true;
  return scope_admits(str::str_int(group), account_id);
}

bool domain_grants_permission(int32_t domain, const str& word) {
  return some_group_has_word(domain_groups(domain), word);
}

bool account_has_permission(int32_t account, const str& word) {
  const int32_t domain = user_domain(account);
  const str usage = get_account_setting(account, str("euse"));
  if (is_restricted_usage(usage) && !word.equals_cstring("call")) {
    log_refusal(domain, [&] {
      return str::format("Extension %s with usage %s has no permission %s",
                         fmt_str(user_name(account)), fmt_str(usage), fmt_str(word));
    });
    return false;
  }
  const resultset of_domain = domain_groups(domain);
  for (int32_t group : member_groups(of_domain, str::str_int(account)))
    if (group_has_word(str::str_int(group), word)) return true;
  // A standard word is everybody's until a group of the domain lists it.
  return is_standard_permission(word) && !some_group_has_word(of_domain, word);
}

bool account_has_permission_to(int32_t account, int32_t target, const str& word) {
  const int32_t domain = user_domain(account);
  // Tenants never reach into each other: the target must be an account of
  // the actor's own domain, so no group, "*" member or standard default can
  // admit a foreign (or missing) account.
  const int32_t target_domain = user_domain(target);
  if (target_domain == 0 || target_domain != domain) {
    log_refusal(domain, [&] {
      return str::format("Extension %s has no permission %s to account %d of another domain",
                         fmt_str(user_name(account)), fmt_str(word), fmt_int(target));
    });
    return false;
  }
  const str usage = get_account_setting(account, str("euse"));
  const bool is_call = word.equals_cstring("call");
  if (is_call && usage.equals_cstring("hotel") && is_extension(account) && is_extension(target) &&
      get_account_setting(target, str("euse")).equals_cstring("hotel") &&
      !domains.get(domain, col_domains_room2room).equals_cstring("true"))
    return false;
  if (is_restricted_usage(usage) && !is_call && !word.equals_cstring("page")) {
    log_refusal(domain, [&] {
      return str::format("Extension %s with usage %s has no permission %s to %s",
                         fmt_str(user_name(account)), fmt_str(usage), fmt_str(word),
                         fmt_str(user_name(target)));
    });
    return false;
  }
  const str target_id = str::str_int(target);
  bool found = false;
  for (int32_t group : member_groups(domain_groups(domain), str::str_int(account))) {
    const str group_id = str::str_int(group);
    if (!group_has_word(group_id, word)) continue;
    found = true;
    if (scope_admits(group_id, target_id)) return true;
  }
  return !found && is_standard_permission(word);
}

bool account_has_general_permission(int32_t account, const str& word) {
  const int32_t domain = user_domain(account);
  const str usage = get_account_setting(account, str("euse"));
  if (is_restricted_usage(usage)) {
    log_refusal(domain, [&] {
      return str::format("Extension %s with usage %s has no general permission %s",
                         fmt_str(user_name(account)), fmt_str(usage), fmt_str(word));
    });
    return false;
  }
  for (int32_t group : member_groups(domain_groups(domain), str::str_int(account))) {
    if (groups.get(group, col_groups_scope).equals_cstring("public") &&
        group_has_word(str::str_int(group), word))
      return true;
  }
  return false;
}
