// The in-memory table: cells kept per row in an ordered map.
#include "db/table.h"

#include "foundation/log.h"

str table::get(int32_t id, const str& column) const {
  auto row = rows.find(id);
  if (row == rows.end()) return str();
  auto cell = row->second.find(column);
  return cell == row->second.end() ? str() : cell->second;
}

void table::set(int32_t id, const str& column, const str& value, bool save, bool notify) {
  (void)save;
  (void)notify;
  if (id == 0) return;
  auto row = rows.find(id);
  if (row == rows.end()) {
    if (!auto_create) {
      if (should_log(log_cat_general, 1))
        log_add_message_global(
            log_cat_general, 1, 0,
            str::format("Writing to row %d which does not exist in table %s, ignoring request",
                        fmt_int(id), fmt_str(name)),
            empty_str);
      return;
    }
    row = rows.emplace(id, std::map<str, str>()).first;
    if (id >= next_id) next_id = id + 1;
  }
  row->second[column] = value;
}

int32_t table::create_row(bool save) {
  (void)save;
  int32_t id = next_id < 1 ? 1 : next_id;
  while (rows.find(id) != rows.end()) id++;
  rows.emplace(id, std::map<str, str>());
  next_id = id + 1;
  return id;
}

void table::save_row(int32_t id, bool notify) {
  (void)id;
  (void)notify;
}

int32_t table::count(const str& column, const str& value) const {
  int32_t n = 0;
  for (const auto& row : rows) {
    auto cell = row.second.find(column);
    const bool empty_cell = cell == row.second.end();
    if (empty_cell ? value.empty() : cell->second == value) n++;
  }
  return n;
}

int32_t table::first() const { return rows.empty() ? 0 : rows.begin()->first; }

int32_t table::next(int32_t id) const {
  auto it = rows.upper_bound(id);
  return it == rows.end() ? 0 : it->first;
}
