// Domain and account lookups. Every lookup answers from the value indexes
// of domain_alias and user_alias; an account lookup intersects the id sets
// of the domain and the name block by block instead of filtering rows.
#include "db/accounts/lookup.h"

#include "db/schema/tables.h"
#include "foundation/uri.h"
#include "pbx/user_accessors.h"

namespace {

// An id cell: a decimal number, else 0 (a damaged cell finds nothing).
int32_t cell_id(const str& cell) {
  if (!cell.is_number()) return 0;
  const int32_t id = cell.to_int();
  return id > 0 ? id : 0;
}

// Whether the cell of a row equals a word, read in place: no copy of the
// cell on these per-request tests.
bool cell_is(const table& t, int32_t id, const str& column, const char* word) {
  const int32_t n = t.column_number(column);
  if (n < 0) return false;
  const table_row& row = t.peek_row(id);
  return static_cast<size_t>(n) < row.cells.size() &&
         row.cells[static_cast<size_t>(n)].equals_cstring(word);
}

// The ids of the rows whose cell in the column is exactly the value, straight
// from the column's value index; null when no row holds it. Columns without
// an index give null and set unindexed.
const resultset* index_ids(const table& t, const str& column, const str& value,
                           bool& unindexed) {
  const int32_t number = t.column_number(column);
  if (number < 0) return nullptr;
  auto index = t.indexes.find(number);
  if (index == t.indexes.end()) {
    unindexed = true;
    return nullptr;
  }
  auto ids = index->second.find(value);
  return ids == index->second.end() || ids->second.empty() ? nullptr : &ids->second;
}

// The lowest id in both sets; 0 when they share none. Walks the set with
// fewer blocks and finds each of its blocks in the other: one tree search,
// then short steps forward, since a domain's accounts sit in a few
// neighbouring blocks (each tree search costs a chain of cache misses).
int32_t first_common_id(const resultset& a, const resultset& b) {
  const id_block_map& small = a.body->blocks.size() <= b.body->blocks.size() ? a.body->blocks
                                                                               : b.body->blocks;
  const id_block_map& large = &small == &a.body->blocks ? b.body->blocks : a.body->blocks;
  if (small.empty() || large.empty()) return 0;
  auto other = large.lower_bound(small.begin()->first);
  for (const auto& [block, bits] : small) {
    for (int steps = 0; other != large.end() && other->first < block; ++steps) {
      if (steps == 4) {
        other = large.lower_bound(block);
        break;
      }
      ++other;
    }
    if (other == large.end()) return 0;
    if (other->first != block) continue;
    for (int w = 0; w < 8; ++w) {
      const uint32_t word = bits.bits[w] & other->second.bits[w];
      if (word) return (block << 8) + (w << 5) + __builtin_ctz(word);
    }
  }
  return 0;
}

// The first user_alias row of the domain holding the name exactly.
int32_t find_alias_row(int32_t domain_id, const str& name) {
  if (domain_id <= 0 || name.empty()) return 0;
  const str domain = str::str_int(domain_id);
  bool unindexed = false;
  const resultset* by_name = index_ids(user_alias, col_user_alias_name, name, unindexed);
  const resultset* by_domain = index_ids(user_alias, col_user_alias_domain, domain, unindexed);
  if (unindexed) return user_alias.find2(col_user_alias_name, name, col_user_alias_domain, domain);
  if (!by_name || !by_domain) return 0;
  return first_common_id(*by_name, *by_domain);
}

// The account of an alias row, (0, 0) when the row names none or a disabled one.
account_alias_ids enabled_account_of(int32_t alias_id) {
  if (alias_id == 0) return {0, 0};
  const int32_t account = cell_id(user_alias.get(alias_id, col_user_alias_user));
  if (account == 0 || account_is_disabled(account)) return {0, 0};
  return {account, alias_id};
}

}  // namespace

int32_t find_domain_by_alias(const str& name) {
  if (name.empty()) return 0;
  const int32_t row = domain_alias.find(col_domain_alias_name, name.to_lower());
  return row ? cell_id(domain_alias.get(row, col_domain_alias_domain)) : 0;
}

int32_t find_domain(const str& name) {
  if (name.empty()) return 0;
  const int32_t found = find_domain_by_alias(name);
  if (found) return found;
  static const str localhost("localhost");
  const int32_t fallback = domain_alias.find(col_domain_alias_name, localhost);
  return fallback ? cell_id(domain_alias.get(fallback, col_domain_alias_domain)) : 0;
}

int32_t find_account(int32_t domain_id, const str& name) {
  return enabled_account_of(find_alias_row(domain_id, name.to_lower())).first;
}

account_alias_ids find_account_alias(int32_t domain_id, const str& name) {
  return enabled_account_of(find_alias_row(domain_id, name));
}

account_alias_ids find_account_alias_any_domain(const str& name) {
  if (name.empty()) return {0, 0};
  return enabled_account_of(user_alias.find(col_user_alias_name, name));
}

int32_t find_account_by_address(const str& address) {
  return find_account(find_domain(address.field(1, '@')), address.field(0, '@'));
}

account_alias_ids find_account_alias_by_address(const str& address) {
  return find_account_alias(find_domain(address.field(1, '@')), address.field(0, '@'));
}

bool account_is_disabled(int32_t account_id) {
  return account_id > 0 && cell_is(users, account_id, col_users_disabled, "true");
}

bool is_extension(int32_t account_id) {
  return account_id > 0 && cell_is(users, account_id, col_users_type, "extensions");
}

str default_domain_of_address(const str& address) {
  str domain = address.field(1, '@');
  if (!domain.empty()) return domain;
  // One distinct name among all rows: stop at the second one.
  str only;
  bool seen = false;
  for (int32_t id = domain_alias.first(); id; id = domain_alias.next(id)) {
    const str name = domain_alias.get(id, col_domain_alias_name);
    if (!seen) {
      only = name;
      seen = true;
    } else if (name != only) {
      return str();
    }
  }
  return only;
}

str get_account_sip_uri(int32_t domain_id, const str& name) {
  uri address = uri::uri_from_fields(str("sip"), name, domain_name(domain_id), str());
  return str::format("<%s>", fmt_str(address.to_string()));
}

bool is_valid_domain_name(const str& name) {
  const int32_t n = name.length();
  if (n == 0) return false;
  const char* p = name.data();
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) continue;
    if (i == 0) return false;
    if (c == '.') {
      if (p[i - 1] == '.') return false;
      continue;
    }
    if (c == '-') {
      if (i == n - 1 || p[i + 1] == '.' || p[i - 1] == '.') return false;
      continue;
    }
    return false;
  }
  return true;
}

bool is_valid_account_name(const str& name) {
  const int32_t n = name.length();
  if (n == 0) return false;
  const char* p = name.data();
  if (n > 1 && p[0] == '+') {
    for (int32_t i = 1; i < n; ++i)
      if (p[i] < '0' || p[i] > '9') return false;
    return true;
  }
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool is_name_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case ' ': case '-': case '_': case '+': case '.': case '/': case '&':
      return true;
    default:
      return false;
  }
}
