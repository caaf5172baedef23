#include "db/accounts/account_kinds.h"

#include <cstddef>

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/user_accessors.h"

namespace {

int32_t saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Called dozens of times per call set-up: one row lookup, no copy of the
// type text.
bool account_type_is(int32_t account, const char* word) {
  if (account == 0) return false;
  const int32_t column = users.column_number(col_users_type);
  const table_row* row = users.find_row(account);
  if (column < 0 || row == nullptr || static_cast<size_t>(column) >= row->cells.size())
    return false;
  return row->cells[static_cast<size_t>(column)].equals_cstring(word);
}

resultset drop_disabled(const resultset& selection) {
  resultset out;
  const int32_t column = users.column_number(col_users_disabled);
  for (int32_t id : selection) {
    const table_row* row = users.find_row(id);
    if (row != nullptr && column >= 0 && static_cast<size_t>(column) < row->cells.size() &&
        row->cells[static_cast<size_t>(column)].equals_cstring("true"))
      continue;
    out.push_back(id);
  }
  return out;
}

}  // namespace

int32_t parse_duration_seconds(const str& text) {
  const str trimmed = text.trim_set(white_space);
  if (trimmed.empty()) return 0;
  const unsigned char unit = trimmed.at(trimmed.length() - 1);
  int64_t factor = 0;
  switch (unit) {
    case 's': factor = 1; break;
    case 'm': factor = 60; break;
    case 'h': factor = 3600; break;
    case 'd': factor = 86400; break;
    case 'w': factor = 604800; break;
    default: return trimmed.to_int();
  }
  const int64_t number = trimmed.left(trimmed.length() - 1).trim_set(white_space).to_int();
  return saturate(number * factor);
}

bool is_neither_account_nor_number(int32_t domain, const name_addr& address) {
  name_addr copy(address);  // the accessors parse in place
  const str user = copy.get_uri().user_or_number();
  if (find_account(domain, user) != 0) return false;
  const int32_t n = user.length();
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = user.at(i);
    if (c == '+' && i == 0) continue;
    if (c < '0' || c > '9') return true;
  }
  return n < 3;
}

str get_account_domain_audio_language(int32_t account) {
  return get_domain_audio_language(user_domain(account));
}

bool leg_has_account_and_trunk(int32_t leg) {
  return !legs.get(leg, col_legs_ext).empty() && !legs.get(leg, col_legs_trunk).empty();
}

bool account_is_acd(int32_t account) { return account_type_is(account, "acds"); }
bool account_is_orbit(int32_t account) { return account_type_is(account, "orbits"); }
bool account_is_hunt(int32_t account) { return account_type_is(account, "hunts"); }
bool account_is_hoot(int32_t account) { return account_type_is(account, "hoots"); }
bool account_is_callingcard(int32_t account) { return account_type_is(account, "callingcards"); }
bool account_is_ivrnode(int32_t account) { return account_type_is(account, "ivrnodes"); }
bool account_is_alert(int32_t account) { return account_type_is(account, "alerts"); }
bool account_is_srvflag(int32_t account) { return account_type_is(account, "srvflags"); }
bool account_is_attendant(int32_t account) { return account_type_is(account, "attendants"); }
bool account_is_conference(int32_t account) { return account_type_is(account, "conferences"); }

resultset select_enabled_accounts(const str& column, const str& value) {
  return drop_disabled(users.select(column, value));
}

resultset select_enabled_accounts2(const str& column1, const str& value1, const str& column2,
                                   const str& value2) {
  return drop_disabled(users.select2(column1, value1, column2, value2));
}
