// The in-memory table: pages of row records, columns, value indexes and the
// read access to cells.
#include "db/table.h"

#include <atomic>
#include <cstring>

#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"

namespace {

// Column numbers recently looked up, by table and by the address of the
// name: callers mostly pass the same name objects, so most lookups end here
// instead of in the name map. An entry counts only while its name still has
// the same bytes and no table gained a column or went away since it was
// made (a new table can take a freed table's address).
struct column_cache_entry {
  const table* owner = nullptr;
  const str* name = nullptr;
  uint64_t generation = 0;
  int32_t number = -1;
  int32_t length = 0;
  char bytes[40];
};

constexpr int column_cache_size = 256;
std::atomic<uint64_t> column_generation{1};
thread_local column_cache_entry column_cache[column_cache_size];

column_cache_entry& column_cache_slot(const table* owner, const str* name) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(owner) * 31 + reinterpret_cast<uintptr_t>(name);
  return column_cache[(key >> 4 ^ key >> 12) % column_cache_size];
}

void forget_column_numbers() { column_generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// Row pages.

row_page::~row_page() {
  for (int s = 0; s < size; s++) delete slots[s];
}

void row_page::add_slot(int s) {
  count++;
  const int16_t slot = static_cast<int16_t>(s);
  if (count == 1) {
    first = last = slot;
    next[s] = static_cast<int16_t>(s + 1);
    prev[s] = static_cast<int16_t>(s - 1);
  } else if (s < first) {
    const int old_first = first;
    for (int j = s; j < old_first; j++) next[j] = static_cast<int16_t>(old_first);
    for (int j = old_first; j > s; j--) prev[j] = slot;
    first = slot;
    prev[s] = static_cast<int16_t>(s - 1);
  } else if (s > last) {
    const int old_last = last;
    for (int j = old_last; j < s; j++) next[j] = slot;
    for (int j = s; j > old_last; j--) prev[j] = static_cast<int16_t>(old_last);
    last = slot;
    next[s] = static_cast<int16_t>(s + 1);
  } else {
    // A free slot inside first..last: its own links name its neighbours.
    const int p = prev[s];
    const int q = next[s];
    for (int j = p; j < s; j++) next[j] = slot;
    for (int j = q; j > s; j--) prev[j] = slot;
  }
}

void row_page::remove_slot(int s) {
  count--;
  if (count == 0) {
    first = size;
    last = 0;
  } else if (s == first) {
    first = next[s];
  } else if (s == last) {
    last = prev[s];
  } else {
    const int p = prev[s];
    const int q = next[s];
    for (int j = q; j > s; j--) prev[j] = static_cast<int16_t>(p);
    for (int j = p; j < s; j++) next[j] = static_cast<int16_t>(q);
  }
}

void row_page::reset() {
  count = 0;
  first = size;
  last = 0;
}

// Value indexes.

void value_index_add(value_index& index, int32_t id, const str& value) {
  index[value].push_back(id);
}

void value_index_remove(value_index& index, int32_t id, const str& value) {
  auto it = index.find(value);
  if (it == index.end()) return;
  it->second.remove(id);
  if (it->second.empty()) index.erase(it);
}

// The table.

table::table(bool persist) : persist(persist) {}

table::~table() { forget_column_numbers(); }

void table::add_column(const str& column, bool indexed, bool encrypt) {
  if (column.empty()) return;
  auto found = columns.find(column);
  if (found == columns.end()) {
    const int32_t n = static_cast<int32_t>(columns.size());
    columns.emplace(column, n);
    column_lookup.emplace(column, n);
    forget_column_numbers();
    if (encrypted.size() <= static_cast<size_t>(n)) encrypted.resize(n + 1, false);
    encrypted[n] = encrypt;
    const size_t width = columns.size();
    for (auto& entry : rows) {
      row_page& page = entry.second;
      for (int s = page.first; s <= page.last; s = page.next[s])
        if (page.slots[s]) page.slots[s]->cells.resize(width);
    }
    if (indexed) build_index(n);
    return;
  }
  const int32_t n = found->second;
  if (encrypted.size() <= static_cast<size_t>(n)) encrypted.resize(n + 1, false);
  encrypted[n] = encrypt;
  const bool has_index = indexes.find(n) != indexes.end();
  if (indexed && !has_index) build_index(n);
  if (!indexed && has_index) indexes.erase(n);
}

void table::build_index(int32_t column) {
  value_index& index = indexes[column];
  index.clear();
  for (auto& entry : rows) {
    row_page& page = entry.second;
    for (int s = page.first; s <= page.last; s = page.next[s]) {
      const table_row* row = page.slots[s];
      if (!row) continue;
      const str& value =
          static_cast<size_t>(column) < row->cells.size() ? row->cells[column] : empty_str;
      value_index_add(index, page.base + s, value);
    }
  }
}

table_row* table::find_row(int32_t id) const {
  if (id < 1) return nullptr;
  auto page = rows.find(id / row_page::size);
  if (page == rows.end()) return nullptr;
  return page->second.slots[id % row_page::size];
}

bool table::row_exists(int32_t id) const { return find_row(id) != nullptr; }

int32_t table::column_number(const str& column) const {
  column_cache_entry& entry = column_cache_slot(this, &column);
  const uint64_t generation = column_generation.load(std::memory_order_relaxed);
  const int32_t length = column.length();
  if (entry.owner == this && entry.name == &column && entry.generation == generation &&
      entry.length == length && memcmp(entry.bytes, column.data(), static_cast<size_t>(length)) == 0)
    return entry.number;
  auto it = column_lookup.find(column);
  const int32_t number = it == column_lookup.end() ? -1 : it->second;
  if (length <= static_cast<int32_t>(sizeof entry.bytes)) {
    entry.owner = this;
    entry.name = &column;
    entry.generation = generation;
    entry.number = number;
    entry.length = length;
    memcpy(entry.bytes, column.data(), static_cast<size_t>(length));
  }
  return number;
}

str table::get(int32_t id, const str& column) const {
  ctrl_run_mutex.must_own("get", 0);
  const int32_t n = column_number(column);
  if (n < 0) return str();
  const table_row* row = find_row(id);
  if (!row || static_cast<size_t>(n) >= row->cells.size()) return str();
  return row->cells[n];
}

bool table::is_encrypted(const str& column) const {
  ctrl_run_mutex.must_own("is_encrypted", 0);
  const int32_t n = column_number(column);
  if (n < 0 || static_cast<size_t>(n) >= encrypted.size()) return false;
  return encrypted[n];
}

void table::get_row_map(int32_t id, std::map<str, str>& out) const {
  out.clear();
  const table_row* row = find_row(id);
  if (!row) return;
  for (const auto& column : columns) {
    const size_t n = static_cast<size_t>(column.second);
    out.emplace_hint(out.end(), column.first, n < row->cells.size() ? row->cells[n] : empty_str);
  }
}

table_row& table::make_row(int32_t id) {
  if (id < 1) {
    // Not a row id: hand back a scratch record that belongs to no page.
    static table_row scratch;
    scratch = table_row();
    scratch.cells.resize(columns.size());
    return scratch;
  }
  const int32_t number = id / row_page::size;
  auto found = rows.find(number);
  if (found == rows.end()) {
    found = rows.try_emplace(number).first;
    found->second.base = number * row_page::size;
  }
  row_page& page = found->second;
  const int s = id % row_page::size;
  if (!page.slots[s]) {
    // No cells yet: they grow to the highest column written.
    table_row* row = new table_row;
    page.slots[s] = row;
    page.add_slot(s);
  }
  return *page.slots[s];
}

void table::mark_changed(int32_t id) {
  table_row* row = find_row(id);
  if (row) row->changed = true;
}

void table::drop_rows() {
  rows.clear();
  for (auto& index : indexes) index.second.clear();
}
