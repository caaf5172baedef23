// Lookups, counts and searches of in-memory tables: first-match lookups,
// set queries and counts by exact cell values, through a column's value
// index when the first named column has one, else by one walk over the rows.
// Both paths give the same answer; they differ only in cost.

#include <cstring>

#include "db/table.h"
#include "foundation/run_mutexes.h"

namespace {

// One column/value pair, its column already resolved to a number.
struct condition {
  int32_t column;
  const str* value;
};

inline const str& cell_of(const table_row* row, int32_t column) {
  return static_cast<size_t>(column) < row->cells.size() ? row->cells[static_cast<size_t>(column)]
                                                         : empty_str;
}

inline bool matches(const table_row* row, const condition* conditions, int n) {
  for (int i = 0; i < n; ++i)
    if (cell_of(row, conditions[i].column) != *conditions[i].value) return false;
  return true;
}

// The first prefix.length() bytes of the cell equal the prefix.
inline bool starts_with(const str& cell, const str& prefix) {
  const int32_t n = prefix.length();
  return cell.length() >= n && std::memcmp(cell.data(), prefix.data(), static_cast<size_t>(n)) == 0;
}

// Every column resolved; false when any is unknown.
inline bool resolve(const table& t, const str* const names[], condition* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[i].column = t.column_number(*names[i]);
    if (out[i].column < 0) return false;
  }
  return true;
}

// The value index of a column, or null when the column has none.
inline const value_index* index_of(const table& t, int32_t column) {
  auto it = t.indexes.find(column);
  return it == t.indexes.end() ? nullptr : &it->second;
}

// The id set of a value in an index, or null when no row holds the value.
inline const resultset* ids_of(const value_index& index, const str& value) {
  auto it = index.find(value);
  return it == index.end() ? nullptr : &it->second;
}

// Visits every row in ascending id order until visit returns false.
template <class Visit>
void walk_all_rows(const table& t, Visit&& visit) {
  for (const auto& entry : t.rows) {
    const row_page& page = entry.second;
    if (page.count <= 0) continue;
    int k = page.first;
    while (k <= page.last) {
      const table_row* row = page.slots[k];
      if (row && !visit(page.base + k, row)) return;
      const int following = page.next[k];
      if (following <= k) break;  // damaged links: never loop
      k = following;
    }
  }
}

// Visits the rows of the ids in the set, ascending, until visit returns
// false; ids without a row are skipped. A block of 256 ids never straddles
// a page of 1024, so each block costs one page lookup at most.
template <class Visit>
void walk_id_rows(const table& t, const resultset& ids, Visit&& visit) {
  int32_t page_number = -1;
  const row_page* page = nullptr;
  for (const auto& [block, bits] : ids.body->blocks) {
    const int32_t block_base = block << 8;
    const int32_t number = block_base / row_page::size;
    if (number != page_number) {
      page_number = number;
      auto it = t.rows.find(number);
      page = it == t.rows.end() ? nullptr : &it->second;
    }
    if (!page) continue;
    for (int w = 0; w < 8; ++w) {
      uint32_t word = bits.bits[w];
      while (word) {
        const int32_t id = block_base + (w << 5) + __builtin_ctz(word);
        word &= word - 1;
        const table_row* row = page->slots[id % row_page::size];
        if (row && !visit(id, row)) return;
      }
    }
  }
}

// Lowest id matching every condition; 0 when none.
int32_t find_first(const table& t, const condition* conditions, int n) {
  const value_index* index = index_of(t, conditions[0].column);
  int32_t found = 0;
  auto take_first = [&](int32_t id, const table_row*) {
    found = id;
    return false;
  };
  if (index) {
    const resultset* ids = ids_of(*index, *conditions[0].value);
    if (!ids) return 0;
    if (n == 1) {
      const int32_t first = ids->first_id();
      return first < 0 ? 0 : first;
    }
    walk_id_rows(t, *ids, [&](int32_t id, const table_row* row) {
      return matches(row, conditions + 1, n - 1) ? take_first(id, row) : true;
    });
    return found;
  }
  walk_all_rows(t, [&](int32_t id, const table_row* row) {
    return matches(row, conditions, n) ? take_first(id, row) : true;
  });
  return found;
}

// Ids matching every condition, through the first column's index when it has one.
resultset select_matching(const table& t, const condition* conditions, int n) {
  resultset out;
  const value_index* index = index_of(t, conditions[0].column);
  if (index) {
    const resultset* ids = ids_of(*index, *conditions[0].value);
    if (!ids) return out;
    if (n == 1) {
      out = *ids;  // shared; copy-on-write keeps the index and the answer apart
      return out;
    }
    walk_id_rows(t, *ids, [&](int32_t id, const table_row* row) {
      if (matches(row, conditions + 1, n - 1)) out.push_back(id);
      return true;
    });
    return out;
  }
  walk_all_rows(t, [&](int32_t id, const table_row* row) {
    if (matches(row, conditions, n)) out.push_back(id);
    return true;
  });
  return out;
}

int32_t count_matching(const table& t, const condition* conditions, int n) {
  const value_index* index = index_of(t, conditions[0].column);
  int32_t count = 0;
  if (index) {
    const resultset* ids = ids_of(*index, *conditions[0].value);
    if (!ids) return 0;
    if (n == 1) return static_cast<int32_t>(ids->size());
    walk_id_rows(t, *ids, [&](int32_t, const table_row* row) {
      count += matches(row, conditions + 1, n - 1);
      return true;
    });
    return count;
  }
  walk_all_rows(t, [&](int32_t, const table_row* row) {
    count += matches(row, conditions, n);
    return true;
  });
  return count;
}

}  // namespace

int32_t table::find(const str& column, const str& value) const {
  const str* names[] = {&column};
  condition c[] = {{0, &value}};
  if (!resolve(*this, names, c, 1)) return 0;
  return find_first(*this, c, 1);
}

int32_t table::find2(const str& column1, const str& value1, const str& column2,
                     const str& value2) const {
  const str* names[] = {&column1, &column2};
  condition c[] = {{0, &value1}, {0, &value2}};
  if (!resolve(*this, names, c, 2)) return 0;
  return find_first(*this, c, 2);
}

int32_t table::find3(const str& column1, const str& value1, const str& column2, const str& value2,
                     const str& column3, const str& value3) const {
  const str* names[] = {&column1, &column2, &column3};
  condition c[] = {{0, &value1}, {0, &value2}, {0, &value3}};
  if (!resolve(*this, names, c, 3)) return 0;
  return find_first(*this, c, 3);
}

int32_t table::find4(const str& column1, const str& value1, const str& column2, const str& value2,
                     const str& column3, const str& value3, const str& column4,
                     const str& value4) const {
  const str* names[] = {&column1, &column2, &column3, &column4};
  condition c[] = {{0, &value1}, {0, &value2}, {0, &value3}, {0, &value4}};
  if (!resolve(*this, names, c, 4)) return 0;
  return find_first(*this, c, 4);
}

bool table::find_prefix_match(const str& column1, const str& value1, const str& column2,
                              const str& prefix) const {
  const str* names[] = {&column1, &column2};
  condition c[] = {{0, &value1}, {0, &prefix}};
  if (!resolve(*this, names, c, 2)) return false;
  const int32_t prefix_column = c[1].column;
  bool found = false;
  auto test = [&](int32_t, const table_row* row) {
    found = starts_with(cell_of(row, prefix_column), prefix);
    return !found;
  };
  const value_index* index = index_of(*this, c[0].column);
  if (index) {
    const resultset* ids = ids_of(*index, value1);
    if (ids) walk_id_rows(*this, *ids, test);
    return found;
  }
  walk_all_rows(*this, [&](int32_t id, const table_row* row) {
    return matches(row, c, 1) ? test(id, row) : true;
  });
  return found;
}

resultset table::select(const str& column, const str& value) const {
  const str* names[] = {&column};
  condition c[] = {{0, &value}};
  if (!resolve(*this, names, c, 1)) return resultset();
  return select_matching(*this, c, 1);
}

resultset table::select2(const str& column1, const str& value1, const str& column2,
                         const str& value2) const {
  const str* names[] = {&column1, &column2};
  condition c[] = {{0, &value1}, {0, &value2}};
  if (!resolve(*this, names, c, 2)) return resultset();
  const value_index* index1 = index_of(*this, c[0].column);
  const value_index* index2 = index_of(*this, c[1].column);
  if (index1 && index2) {
    resultset out;
    const resultset* ids1 = ids_of(*index1, value1);
    const resultset* ids2 = ids_of(*index2, value2);
    if (ids1 && ids2) intersect_into(out, *ids1, *ids2);
    return out;
  }
  if (!index1 && index2) {
    // The second column's index narrows the rows; the answer is the same.
    condition swapped[] = {c[1], c[0]};
    return select_matching(*this, swapped, 2);
  }
  return select_matching(*this, c, 2);
}

resultset table::select3(const str& column1, const str& value1, const str& column2,
                         const str& value2, const str& column3, const str& value3) const {
  const str* names[] = {&column1, &column2, &column3};
  condition c[] = {{0, &value1}, {0, &value2}, {0, &value3}};
  if (!resolve(*this, names, c, 3)) return resultset();
  const value_index* index1 = index_of(*this, c[0].column);
  const value_index* index2 = index_of(*this, c[1].column);
  const value_index* index3 = index_of(*this, c[2].column);
  if (index1 && index2 && index3) {
    resultset out;
    const resultset* ids1 = ids_of(*index1, value1);
    const resultset* ids2 = ids_of(*index2, value2);
    const resultset* ids3 = ids_of(*index3, value3);
    if (ids1 && ids2 && ids3) intersect3_into(out, *ids1, *ids2, *ids3);
    return out;
  }
  return select_matching(*this, c, 3);
}

resultset table::select_not_equal(const str& column, const str& value) const {
  resultset out;
  const int32_t n = column_number(column);
  if (n < 0) return out;
  walk_all_rows(*this, [&](int32_t id, const table_row* row) {
    if (cell_of(row, n) != value) out.push_back(id);
    return true;
  });
  return out;
}

resultset table::all_rows() const {
  resultset out;
  walk_all_rows(*this, [&](int32_t id, const table_row*) {
    out.push_back(id);
    return true;
  });
  return out;
}

int32_t table::count(const str& column, const str& value) const {
  ctrl_run_mutex.must_own("count", 1);
  srv_run_mutex.must_not_own("count", 2);
  const str* names[] = {&column};
  condition c[] = {{0, &value}};
  if (!resolve(*this, names, c, 1)) return 0;
  return count_matching(*this, c, 1);
}

int32_t table::count2(const str& column1, const str& value1, const str& column2,
                      const str& value2) const {
  ctrl_run_mutex.must_own("count", 1);
  const str* names[] = {&column1, &column2};
  condition c[] = {{0, &value1}, {0, &value2}};
  if (!resolve(*this, names, c, 2)) return 0;
  const value_index* index1 = index_of(*this, c[0].column);
  const value_index* index2 = index_of(*this, c[1].column);
  if (index1 && index2) {
    // Both id sets at hand: counting their common ids costs a few blocks
    // where reading the rows of the first set costs a row per id (every
    // registration of a domain, say, to count its plain registrations).
    const resultset* ids1 = ids_of(*index1, value1);
    const resultset* ids2 = ids_of(*index2, value2);
    return ids1 && ids2 ? static_cast<int32_t>(resultset::intersect_count(*ids1, *ids2)) : 0;
  }
  if (!index1 && index2) {
    condition swapped[] = {c[1], c[0]};
    return count_matching(*this, swapped, 2);
  }
  return count_matching(*this, c, 2);
}

int32_t table::row_count() const {
  int32_t n = 0;
  for (const auto& entry : rows) n += entry.second.count;
  return n;
}

int32_t table::size() const { return row_count(); }

void intersect_into(resultset& out, const resultset& a, const resultset& b) {
  out = resultset::intersect(a, b);
}

void intersect3_into(resultset& out, const resultset& a, const resultset& b, const resultset& c) {
  const uint64_t na = a.size(), nb = b.size(), nc = c.size();
  const resultset* first;
  const resultset* x;  // the two others, in argument order
  const resultset* y;
  if (na < nb && na < nc) {
    first = &a, x = &b, y = &c;
  } else if (nb < na && nb < nc) {
    first = &b, x = &a, y = &c;
  } else {
    first = &c, x = &a, y = &b;
  }
  // The partner is the smaller of the others, the later-named on a tie.
  const resultset* partner = x->size() < y->size() ? x : y;
  const resultset* rest = partner == x ? y : x;
  resultset pair = resultset::intersect(*first, *partner);
  out = resultset::intersect(pair, *rest);
}
