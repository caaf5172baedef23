// Walks over an in-memory table in id order: every row, or the rows whose
// cells hold given values, upwards or downwards. A walk keeps nothing in the
// table: each step works from the id it is given alone, so rows may be
// written or deleted between the steps of a walk.
//
// Inside a page a walk follows the next/prev links, so free slots cost
// nothing. A page's links are only meaningful from its first to its last
// occupied slot; a position outside that range (the slot of a row just
// deleted at either end of its page) is answered from the range itself.
#include <initializer_list>
#include <iterator>

#include "db/table.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"

namespace {

constexpr int max_pairs = 3;
using page_map = std::map<int32_t, row_page>;

const str& cell_of(const table_row& row, int32_t n) {
  return static_cast<size_t>(n) < row.cells.size() ? row.cells[n] : empty_str;
}

// Column numbers of the pairs; false when one names no column.
bool resolve(const table& t, std::initializer_list<const str*> columns, int32_t numbers[]) {
  if (columns.size() < 1 || columns.size() > max_pairs) return false;
  int i = 0;
  for (const str* column : columns) {
    numbers[i] = t.column_number(*column);
    if (numbers[i++] < 0) return false;
  }
  return true;
}

// The conditions a walk tests on each row: column numbers[i] holds values[i]
// for every i from `from` on. A walk through the first column's value index
// starts at 1, the index having answered for that column.
struct conditions {
  int from;
  int pairs;
  const int32_t* numbers;
  const str* const* values;

  bool operator()(const table_row& row) const {
    for (int i = from; i < pairs; i++)
      if (cell_of(row, numbers[i]) != *values[i]) return false;
    return true;
  }
};

// Visits the rows upwards from slot `from` of the page at `it`, then every
// later page from its first slot; the id of the first row that passes, or 0.
int32_t scan_up(const page_map& rows, page_map::const_iterator it, int from,
                const conditions& pass) {
  for (; it != rows.end(); ++it) {
    const row_page& page = it->second;
    int j = from;
    while (j <= page.last) {
      const table_row* row = page.slots[j];
      if (row && pass(*row)) return page.base + j;
      const int k = page.next[j];
      j = k > j ? k : j + 1;  // a broken link costs a slot-by-slot scan, never a loop
    }
    if (std::next(it) != rows.end()) from = std::next(it)->second.first;
  }
  return 0;
}

// The mirror image: downwards from slot `from` of the page at `it`, then
// every lower page from its last slot.
int32_t scan_down(const page_map& rows, page_map::const_reverse_iterator it, int from,
                  const conditions& pass) {
  for (; it != rows.rend(); ++it) {
    const row_page& page = it->second;
    int j = from;
    while (j >= page.first) {
      const table_row* row = page.slots[j];
      if (row && pass(*row)) return page.base + j;
      const int k = page.prev[j];
      j = k < j ? k : j - 1;
    }
    if (std::next(it) != rows.rend()) from = std::next(it)->second.last;
  }
  return 0;
}

void step(resultset::const_iterator& it, bool forward) {
  if (forward)
    ++it;
  else
    --it;
}

// A position in ids next to `id` in the direction of the walk. The id of an
// existing row always stands in its value's set; should it be missing, the
// nearest id beyond it is found by walking the set.
resultset::const_iterator beyond(const resultset& ids, int32_t id, bool forward) {
  resultset::const_iterator it = ids.cfind(id);
  if (it != ids.cend()) {
    step(it, forward);
    return it;
  }
  if (forward) {
    for (it = ids.cbegin(); *it >= 0 && *it <= id; ++it) {
    }
    return it;
  }
  resultset::const_iterator below = ids.cend();
  for (it = ids.cbegin(); *it >= 0 && *it < id; ++it) below = it;
  return below;
}

// The first id from `it` on, in the direction, whose row passes.
int32_t pick(const table& t, resultset::const_iterator it, bool forward, const conditions& pass) {
  // Past the end is a negative id; stepping back from there would start over.
  while (*it >= 0) {
    const table_row* row = t.find_row(*it);
    if (row && pass(*row)) return *it;
    step(it, forward);
  }
  return 0;
}

}  // namespace

int32_t table::first() const {
  ctrl_run_mutex.must_own("first", 0);
  for (const auto& entry : rows)
    if (entry.second.count > 0) return entry.second.base + entry.second.first;
  return 0;
}

int32_t table::next(int32_t id) const {
  if (id < 0) id = 0;
  const int32_t number = id / row_page::size;
  auto it = rows.lower_bound(number);
  if (it != rows.end() && it->first == number && it->second.count > 0) {
    const row_page& page = it->second;
    const int s = id % row_page::size;
    if (s < page.first) return page.base + page.first;
    if (s < page.last) {
      const int k = page.next[s];
      if (k > s && k <= page.last) return page.base + k;
      for (int j = s + 1; j <= page.last; j++)
        if (page.slots[j]) return page.base + j;
    }
    ++it;
  }
  // The page of id is used up, or gone because the walk's row was its only
  // one: the walk goes on with the next page that holds rows.
  for (; it != rows.end(); ++it)
    if (it->second.count > 0) return it->second.base + it->second.first;
  return 0;
}

int32_t table::walk_start(std::initializer_list<const str*> columns,
                          std::initializer_list<const str*> values, bool forward) const {
  int32_t numbers[max_pairs];
  if (columns.size() != values.size() || !resolve(*this, columns, numbers)) return 0;
  const int pairs = static_cast<int>(columns.size());
  const str* const* wanted = values.begin();
  auto index = indexes.find(numbers[0]);
  if (index != indexes.end()) {
    auto found = index->second.find(*wanted[0]);
    if (found == index->second.end()) return 0;
    const resultset& ids = found->second;
    resultset::const_iterator it = forward ? ids.cbegin() : --ids.cend();
    return pick(*this, it, forward, conditions{1, pairs, numbers, wanted});
  }
  const conditions pass{0, pairs, numbers, wanted};
  if (rows.empty()) return 0;
  if (forward) return scan_up(rows, rows.begin(), rows.begin()->second.first, pass);
  return scan_down(rows, rows.rbegin(), rows.rbegin()->second.last, pass);
}

int32_t table::walk_step(int32_t id, std::initializer_list<const str*> columns,
                         bool forward) const {
  int32_t numbers[max_pairs];
  if (!resolve(*this, columns, numbers)) return 0;
  const int pairs = static_cast<int>(columns.size());
  // A deleted row leaves nothing to match: the walk ends here.
  const table_row* row = find_row(id);
  if (!row) return 0;
  const str* values[max_pairs];
  for (int i = 0; i < pairs; i++) values[i] = &cell_of(*row, numbers[i]);
  auto index = indexes.find(numbers[0]);
  if (index != indexes.end()) {
    auto found = index->second.find(*values[0]);
    if (found == index->second.end()) return 0;
    const resultset& ids = found->second;
    return pick(*this, beyond(ids, id, forward), forward, conditions{1, pairs, numbers, values});
  }
  const conditions pass{0, pairs, numbers, values};
  auto page = rows.find(id / row_page::size);
  const int s = id % row_page::size;
  if (forward) {
    int from = page->second.next[s];
    return scan_up(rows, page, from > s ? from : s + 1, pass);
  }
  int from = page->second.prev[s];
  return scan_down(rows, std::make_reverse_iterator(std::next(page)), from < s ? from : s - 1,
                   pass);
}

int32_t table::first_where(const str& column, const str& value) const {
  return walk_start({&column}, {&value}, true);
}

int32_t table::next_where(int32_t id, const str& column) const {
  return walk_step(id, {&column}, true);
}

int32_t table::first_where2(const str& column1, const str& value1, const str& column2,
                            const str& value2) const {
  return walk_start({&column1, &column2}, {&value1, &value2}, true);
}

int32_t table::next_where2(int32_t id, const str& column1, const str& column2) const {
  return walk_step(id, {&column1, &column2}, true);
}
