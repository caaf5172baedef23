// Downward walks and three-condition walks over an in-memory table, the
// listings of a table's column names and of the values in use in a column,
// and the table's line of the memory report. Everything here only reads.
#include <algorithm>
#include <iterator>

#include "db/table.h"
#include "foundation/str_util.h"

int32_t table::last() const {
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->second.count > 0) return it->second.base + it->second.last;
  return 0;
}

int32_t table::prev(int32_t id) const {
  if (id <= 1) return 0;
  const int32_t number = id / row_page::size;
  auto it = rows.upper_bound(number);  // the pages before it are at or below id's page
  if (it != rows.begin()) {
    const auto own = std::prev(it);
    const row_page& page = own->second;
    if (own->first == number && page.count > 0) {
      const int s = id % row_page::size;
      if (s > page.last) return page.base + page.last;
      if (s > page.first) {
        const int k = page.prev[s];
        if (k < s && k >= page.first) return page.base + k;
        for (int j = s - 1; j >= page.first; j--)
          if (page.slots[j]) return page.base + j;
      }
      it = own;
    }
  }
  // The page of id is used up, or gone because the walk's row was its only
  // one: the walk goes on with the nearest lower page that holds rows.
  while (it != rows.begin()) {
    --it;
    if (it->second.count > 0) return it->second.base + it->second.last;
  }
  return 0;
}

int32_t table::last_where(const str& column, const str& value) const {
  return walk_start({&column}, {&value}, false);
}

int32_t table::prev_where(int32_t id, const str& column) const {
  return walk_step(id, {&column}, false);
}

int32_t table::last_where2(const str& column1, const str& value1, const str& column2,
                           const str& value2) const {
  return walk_start({&column1, &column2}, {&value1, &value2}, false);
}

int32_t table::prev_where2(int32_t id, const str& column1, const str& column2) const {
  return walk_step(id, {&column1, &column2}, false);
}

int32_t table::first_where3(const str& column1, const str& value1, const str& column2,
                            const str& value2, const str& column3, const str& value3) const {
  return walk_start({&column1, &column2, &column3}, {&value1, &value2, &value3}, true);
}

int32_t table::next_where3(int32_t id, const str& column1, const str& column2,
                           const str& column3) const {
  return walk_step(id, {&column1, &column2, &column3}, true);
}

int32_t table::last_where3(const str& column1, const str& value1, const str& column2,
                           const str& value2, const str& column3, const str& value3) const {
  return walk_start({&column1, &column2, &column3}, {&value1, &value2, &value3}, false);
}

int32_t table::prev_where3(int32_t id, const str& column1, const str& column2,
                           const str& column3) const {
  return walk_step(id, {&column1, &column2, &column3}, false);
}

std::vector<str> table::column_names() const {
  std::vector<str> out;
  out.reserve(columns.size());
  for (const auto& column : columns)
    if (!column.first.empty()) out.push_back(column.first);
  return out;
}

namespace {

// The value index of a column, or null when the column is unknown or has none.
const value_index* index_of(const table& t, const str& column) {
  const int32_t n = t.column_number(column);
  if (n < 0) return nullptr;
  auto found = t.indexes.find(n);
  return found == t.indexes.end() ? nullptr : &found->second;
}

}  // namespace

void table::column_values(const str& column, std::vector<str>& out) const {
  out.clear();
  const value_index* index = index_of(*this, column);
  if (!index) return;
  out.reserve(index->size());
  for (const auto& entry : *index) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
}

void table::collect_column_values2(const str& column, const str& column2, const str& value2,
                                   std::vector<str>& out) const {
  out.clear();
  const value_index* index = index_of(*this, column);
  if (!index) return;
  out.reserve(index->size());
  for (const auto& entry : *index)
    if (find2(column, entry.first, column2, value2)) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
}

void table::collect_column_values(const str& column, const str& column2, const str& value2,
                                  const str& column3, const str& value3,
                                  std::vector<str>& out) const {
  out.clear();
  const value_index* index = index_of(*this, column);
  if (!index) return;
  out.reserve(index->size());
  for (const auto& entry : *index)
    if (find3(column, entry.first, column2, value2, column3, value3)) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
}

str table::meminfo() const {
  // Column names by number, for the value indexes, which are keyed by number.
  std::vector<const str*> names(columns.size(), &empty_str);
  for (const auto& column : columns)
    if (static_cast<size_t>(column.second) < names.size()) names[column.second] = &column.first;
  std::vector<str> lookups;
  lookups.reserve(indexes.size());
  for (const auto& index : indexes) {
    const size_t n = static_cast<size_t>(index.first);
    const str& column = n < names.size() ? *names[n] : empty_str;
    lookups.push_back(
        str::format("%j:%d", fmt_str(column), fmt_int(static_cast<int>(index.second.size()))));
  }
  return str::format("{\"idx\":%d,\"size\":%d,\"col\":%d,\"lookup\":{%s}}", fmt_int(next_id),
                     fmt_int(size()), fmt_int(static_cast<int>(columns.size())),
                     fmt_str(join_vector(lookups, ',')));
}
