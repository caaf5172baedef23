#include "db/data/group_merge.h"

#include <set>

#include "db/accounts/account_delete.h"
#include "db/accounts/permissions.h"
#include "db/schema/tables.h"

namespace {

// The account ids of the rows of `t` (group_members or group_access, which
// share the columns ref and user) that belong to the group; `rows` gets the
// number of rows, a repeated id included.
resultset rows_user_ids(const table& t, int32_t group, uint64_t& rows) {
  const resultset selected = t.select(col_group_members_ref, str::str_int(group));
  rows = selected.size();
  resultset ids;
  for (int32_t row : selected) ids.push_back(t.get(row, col_group_members_user).to_int());
  return ids;
}

std::set<str> group_words(int32_t group, uint64_t& rows) {
  const resultset selected = group_permissions.select(col_group_permissions_ref, str::str_int(group));
  rows = selected.size();
  std::set<str> words;
  for (int32_t row : selected) words.insert(group_permissions.get(row, col_group_permissions_name));
  return words;
}

bool same_user_rows(const table& t, int32_t a, int32_t b) {
  uint64_t rows_a = 0, rows_b = 0;
  const resultset ids_a = rows_user_ids(t, a, rows_a);
  const resultset ids_b = rows_user_ids(t, b, rows_b);
  return rows_a == rows_b && ids_a.equals(ids_b);
}

}  // namespace

bool groups_same_scope(int32_t a, int32_t b) {
  const str scope = groups.get(a, col_groups_scope);
  if (scope != groups.get(b, col_groups_scope)) return false;
  if (!scope.equals_cstring("specific") && !scope.equals_cstring("except")) return true;
  return same_user_rows(group_access, a, b);
}

bool groups_same_permissions(int32_t a, int32_t b) {
  uint64_t rows_a = 0, rows_b = 0;
  const std::set<str> words_a = group_words(a, rows_a);
  const std::set<str> words_b = group_words(b, rows_b);
  return rows_a == rows_b && words_a == words_b;
}

bool groups_same_members(int32_t a, int32_t b) { return same_user_rows(group_members, a, b); }

bool merge_groups(int32_t a, int32_t b) {
  if (a == b) return false;
  if (groups_same_scope(a, b) && groups_same_permissions(a, b)) {
    const resultset members = get_group_member_accounts(b);
    for (int32_t account : members) add_group_member(a, account);
  } else if (groups_same_members(a, b) && groups_same_scope(a, b)) {
    uint64_t rows = 0;
    const std::set<str> words_a = group_words(a, rows);
    const str ref = str::str_int(a);
    for (const str& word : group_words(b, rows)) {
      if (words_a.count(word)) continue;
      const int32_t row = group_permissions.create_row(true);
      group_permissions.set(row, col_group_permissions_ref, ref, false, true);
      group_permissions.set(row, col_group_permissions_name, word, true, true);
    }
  } else {
    return false;
  }
  groups.set(a, col_groups_name, str(), true, true);
  delete_group(b);
  return true;
}

void merge_equal_groups(int32_t domain) {
  const resultset list = groups.select(col_groups_domain, str::str_int(domain));
  for (int32_t a : list) {
    if (!groups.row_exists(a)) continue;
    for (int32_t b : list) {
      if (groups.row_exists(a) && groups.row_exists(b)) merge_groups(a, b);
    }
  }
}
