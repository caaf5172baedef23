// Table writes: cells, row creation and deletion, emptying a table. Every
// write keeps the pages, cell vectors, value indexes and next id in step;
// the row file follows at the save (row_file.cpp).
#include "db/record_hooks.h"
#include "db/table.h"
#include "foundation/log.h"

bool table::set(int32_t id, const str& column, const str& value, bool save, bool notify) {
  if (id == 0) return true;
  const int32_t n = column_number(column);
  if (n < 0) return true;
  table_row* row = find_row(id);
  if (row) {
    if (row_cell_at(*row, n) != value) {
      row->changed = true;
      auto index = indexes.find(n);
      if (index != indexes.end()) {
        value_index_remove(index->second, id, row_cell_at(*row, n));
        value_index_add(index->second, id, value);
      }
      if (static_cast<size_t>(n) >= row->cells.size()) {
        // value may be a cell of this very row, which the growth moves.
        str kept(value);
        grow_cells(*row, n);
        row->cells[n] = static_cast<str&&>(kept);
      } else {
        row->cells[n] = value;
      }
    }
    return save ? save_row(id, notify) : true;
  }
  if (!auto_create) {
    if (should_log(log_cat_general, 2))
      log_add_message_global(
          log_cat_general, 2, 0,
          str::format("Writing to row %d which does not exist in table %s, ignoring request", fmt_int(id),
                      fmt_str(name)),
          empty_str);
    return true;
  }
  if (id < 0) return true;
  bool saved = true;
  if (id >= next_id) {
    next_id = id == INT32_MAX ? id : id + 1;
    saved = save_next_id();
  }
  table_row& created = make_row(id);
  if (!value.empty()) {
    created.changed = true;
    grow_cells(created, n);
    created.cells[n] = value;
  }
  for (auto& index : indexes) value_index_add(index.second, id, index.first == n ? value : empty_str);
  if (save && !save_row(id, notify)) saved = false;
  return saved;
}

void table::set_row_map(int32_t id, const std::map<str, str>& values, bool mark) {
  if (mark) mark_changed(id);
  for (const auto& entry : values)
    if (column_number(entry.first) >= 0) set(id, entry.first, entry.second, false, false);
}

int32_t table::create_row(bool save) {
  if (next_id < 1) next_id = 1;
  int32_t id = next_id++;
  while (row_exists(id)) id = next_id++;
  table_row& row = make_row(id);
  if (save) row.changed = true;
  save_next_id();
  for (auto& index : indexes) value_index_add(index.second, id, empty_str);
  // A failed write leaves the row changed; the file layer has logged it.
  if (save) save_row(id, true);
  return id;
}

bool table::clear_row(int32_t id) {
  for (const auto& column : columns) set(id, column.first, empty_str, false, false);
  return save_row(id, true);
}

void table::delete_row(int32_t id) {
  if (id < 1) return;
  auto page_entry = rows.find(id / row_page::size);
  if (page_entry == rows.end()) return;
  row_page& page = page_entry->second;
  const int s = id % row_page::size;
  table_row* row = page.slots[s];
  if (!row) return;
  if (replication_enabled && persist) {
    record_delete_hook(name, id);
    if (!row->object_id.empty()) object_ids.erase(object_id_key(row->object_id));
  }
  for (auto& index : indexes) value_index_remove(index.second, id, row_cell_at(*row, index.first));
  delete row;
  page.slots[s] = nullptr;
  page.remove_slot(s);
  if (page.count == 0) rows.erase(page_entry);
  save_row(id, true);
  save_next_id();
}

void table::delete_rows(const resultset& ids) {
  const resultset copy(ids);
  for (auto it = copy.cbegin(); it != copy.cend(); ++it) delete_row(*it);
}

void table::clear() {
  for (auto& entry : rows) {
    row_page& page = entry.second;
    if (page.count == 0) continue;
    for (int s = page.first; s <= page.last; s = page.next[s]) {
      delete page.slots[s];
      page.slots[s] = nullptr;
      save_row(page.base + s, true);
    }
    page.reset();
  }
  drop_rows();
  next_id = 1;
  save_next_id();
}

namespace {

// Deletes the rows whose cells equal every pair; only the first column's
// value index is used to find candidates. Ids are collected before the first
// deletion.
void delete_matching(table& t, int pairs, const str* const* columns, const str* const* values) {
  int32_t numbers[4];
  for (int i = 0; i < pairs; i++) {
    numbers[i] = t.column_number(*columns[i]);
    if (numbers[i] < 0) return;
  }
  std::vector<int32_t> doomed;
  auto matches = [&](const table_row& row, int from) {
    for (int i = from; i < pairs; i++)
      if (row_cell_at(row, numbers[i]) != *values[i]) return false;
    return true;
  };
  auto index = t.indexes.find(numbers[0]);
  if (index != t.indexes.end()) {
    auto set = index->second.find(*values[0]);
    if (set == index->second.end()) return;
    const resultset& ids = set->second;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
      const table_row* row = t.find_row(*it);
      if (row && matches(*row, 1)) doomed.push_back(*it);
    }
  } else {
    for (auto& entry : t.rows) {
      const row_page& page = entry.second;
      for (int s = page.first; s <= page.last; s = page.next[s]) {
        const table_row* row = page.slots[s];
        if (row && matches(*row, 0)) doomed.push_back(page.base + s);
      }
    }
  }
  for (int32_t id : doomed) t.delete_row(id);
}

}  // namespace

void table::delete_where(const str& column1, const str& value1) {
  const str* columns_[] = {&column1};
  const str* values[] = {&value1};
  delete_matching(*this, 1, columns_, values);
}

void table::delete_where2(const str& column1, const str& value1, const str& column2, const str& value2) {
  const str* columns_[] = {&column1, &column2};
  const str* values[] = {&value1, &value2};
  delete_matching(*this, 2, columns_, values);
}

void table::delete_where3(const str& column1, const str& value1, const str& column2, const str& value2,
                          const str& column3, const str& value3) {
  const str* columns_[] = {&column1, &column2, &column3};
  const str* values[] = {&value1, &value2, &value3};
  delete_matching(*this, 3, columns_, values);
}

void table::delete_where4(const str& column1, const str& value1, const str& column2, const str& value2,
                          const str& column3, const str& value3, const str& column4, const str& value4) {
  const str* columns_[] = {&column1, &column2, &column3, &column4};
  const str* values[] = {&value1, &value2, &value3, &value4};
  delete_matching(*this, 4, columns_, values);
}
