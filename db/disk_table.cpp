// disk_table: rows, cells, the one-row cache, lookups and object ids. The
// index files live in disk_table_index.cpp, the queries and walks in
// disk_table_query.cpp.

#include "db/disk_table.h"

#include <climits>
#include <iterator>

#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/standby.h"
#include "foundation/file_util.h"
#include "foundation/log.h"

namespace {

const str id_column("_id");

void log_general(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

}  // namespace

disk_table::~disk_table() = default;

bool disk_table::files_allowed() const {
  // A nameless table (the one find_disk_table hands out for unknown names)
  // would put its files at the root of the file system.
  return !name.empty() && !is_passive_standby();
}

void disk_table::add_column(const str& column, bool indexed) {
  if (columns.find(column) != columns.end()) return;
  if (column.empty() || column == id_column || column.length() > 255) {
    if (should_log(log_cat_general, 1))
      log_general(1, str::format("Table %s cannot have a column named %s", fmt_str(name),
                                 fmt_str(column.left(300))));
    return;
  }
  int32_t number = static_cast<int32_t>(columns.size());
  columns.emplace(column, number);
  if (indexed) indexes[number].column = column;
}

// Rows -----------------------------------------------------------------------

void disk_table::load_row(int32_t id) {
  // A change made through the cache reaches the row file before the cache
  // is given to another row.
  if (cached_changed && cached_id != 0 && cached_id != id) save_row(cached_id);
  str path;
  str text;
  if (!name.empty() && id > 0) {
    path = row_file_path(name, id);
    text = read_file(path, true);
  }
  cached_cells.assign(columns.size(), str());
  cached_id = id;
  cached_object_id.clear();
  cached_changed = false;
  if (text.empty()) return;

  // Values are taken as stored: a disk table never encrypts its cells.
  std::vector<row_cell> cells;
  row_form form = parse_row_cells(text, path, cells);
  for (const row_cell& cell : cells) {
    if (cell.name.empty()) continue;
    if (cell.name == id_column) {
      cached_object_id = row_cell_text(cell, form);
    } else {
      auto c = columns.find(cell.name);
      if (c != columns.end()) cached_cells[static_cast<size_t>(c->second)] = cell.value;
    }
  }
}

str disk_table::row_text() const {
  return build_row_file(true, cached_object_id, columns, cached_cells, std::vector<bool>());
}

void disk_table::save_next_id() {
  if (!files_allowed() || next_id == saved_next_id) return;
  if (write_file(str::str_int(next_id), name + str("/index.txt"))) saved_next_id = next_id;
}

int32_t disk_table::create_row(bool save) {
  if (next_id < 1) next_id = 1;
  while (next_id < INT_MAX && ids.contains(next_id)) ++next_id;
  if (next_id >= INT_MAX) {
    if (should_log(log_cat_general, 1))
      log_general(1, str::format("Table %s has run out of row ids", fmt_str(name)));
    return 0;
  }
  int32_t id = next_id++;
  save_next_id();
  // The row counts in its block before its first index record, so that a
  // snapshot written on the way never drops the block.
  ids.push_back(id);
  ++index_blocks[id / disk_block_ids].rows_in_block;
  for (auto& entry : indexes) index_set(entry.second, id, str());
  if (save) save_row(id);
  return id;
}

str disk_table::get(int32_t id, const str& column) {
  auto c = columns.find(column);
  if (c == columns.end() || !row_exists(id)) return str();
  auto ix = indexes.find(c->second);
  if (ix != indexes.end()) {
    const str* v = ix->second.row_value(id);
    return v ? *v : str();
  }
  if (cached_id != id) load_row(id);
  size_t k = static_cast<size_t>(c->second);
  return k < cached_cells.size() ? cached_cells[k] : str();
}

const str* disk_column_index::row_value(int32_t id) const {
  if (last_found_erasures == erasures) {
    auto r = last_found;
    if (r->first == id) return &r->second;
    if (r->first < id) {
      ++r;
    } else {
      r = r == by_row.begin() ? by_row.end() : std::prev(r);
    }
    if (r != by_row.end() && r->first == id) {
      last_found = r;
      return &r->second;
    }
  }
  auto r = by_row.find(id);
  if (r == by_row.end()) return nullptr;
  last_found = r;
  last_found_erasures = erasures;
  return &r->second;
}

void disk_table::set(int32_t id, const str& column, const str& value, bool save) {
  auto c = columns.find(column);
  if (c == columns.end() || !row_exists(id)) return;
  if (cached_id != id) load_row(id);
  size_t k = static_cast<size_t>(c->second);
  if (k >= cached_cells.size()) cached_cells.resize(columns.size());
  if (cached_cells[k] != value) {
    cached_cells[k] = value;
    cached_changed = true;
  }
  auto ix = indexes.find(c->second);
  if (ix != indexes.end()) index_set(ix->second, id, value);
  if (save) save_row(id);
}

void disk_table::save_row(int32_t id) {
  if (id <= 0 || is_passive_standby()) return;
  if (cached_id != id) load_row(id);
  if (!ids.contains(id) || name.empty()) return;
  // The journal goes first and ends naming this row: should the row file not
  // get written, the next start finds the row at the end of its block's
  // index file, compares it with its row file and rebuilds the block.
  auto b = index_blocks.find(id / disk_block_ids);
  if (b != index_blocks.end() && !b->second.pending.empty()) {
    journal_position(b->second, id, str());
    journal_flush(b->second);
  }
  write_row_file(row_file_path(name, id), row_text());
  cached_changed = false;
}

void disk_table::get_row_map(int32_t id, std::map<str, str>& out) {
  out.clear();
  if (!row_exists(id)) return;
  if (cached_id != id) load_row(id);
  for (const auto& [column, number] : columns) {
    size_t k = static_cast<size_t>(number);
    out[column] = k < cached_cells.size() ? cached_cells[k] : str();
  }
}

void disk_table::set_row_map(int32_t id, const std::map<str, str>& cells) {
  for (const auto& [column, value] : cells)
    if (columns.find(column) != columns.end()) set(id, column, value, false);
}

// Drops the row from every in-memory structure (ids, indexes, object ids and
// its block's count); files are the caller's business.
void disk_table::forget_row(int32_t id) {
  for (auto& entry : indexes) index_remove(entry.second, id);
  auto o = row_object_ids.find(id);
  if (o != row_object_ids.end()) {
    auto k = object_ids.find(object_id_key(o->second));
    if (k != object_ids.end() && k->second == id) object_ids.erase(k);
    row_object_ids.erase(o);
  }
  if (ids.contains(id)) {
    ids.remove(id);
    auto b = index_blocks.find(id / disk_block_ids);
    if (b != index_blocks.end()) --b->second.rows_in_block;
  }
  if (cached_id == id) {
    cached_id = 0;
    cached_changed = false;
  }
}

void disk_table::delete_row(int32_t id) { delete_one(id, true); }

// With flush off the deletion's journal record waits in the block's pending
// records; the caller flushes the block.
void disk_table::delete_one(int32_t id, bool flush) {
  if (!row_exists(id)) return;
  if (replication_enabled) record_delete_hook(name, id);
  if (files_allowed()) remove_file(row_file_path(name, id), false);
  int32_t b = id / disk_block_ids;
  disk_index_block& block = index_blocks[b];
  journal_delete(block, id);
  if (flush) journal_flush(block);
  forget_row(id);
  auto e = index_blocks.find(b);
  if (e != index_blocks.end() && e->second.rows_in_block <= 0) write_index_block(b);
}

void disk_table::delete_rows(const resultset& rows) {
  if (rows.empty()) return;
  const resultset copy(rows);  // rows may be ids itself
  // One synced append per block instead of one per row: should the program
  // stop before it, the next start finds rows without row files and
  // rebuilds their block.
  int32_t block = -1;
  auto flush_block = [&]() {
    auto e = index_blocks.find(block);
    if (e != index_blocks.end()) journal_flush(e->second);
  };
  for (resultset::const_iterator it = copy.cbegin(); it != copy.cend(); ++it) {
    if (*it / disk_block_ids != block) {
      flush_block();
      block = *it / disk_block_ids;
    }
    delete_one(*it, false);
  }
  flush_block();
}

void disk_table::clear() { delete_rows(ids); }

// Lookups ----------------------------------------------------------------------

int32_t disk_table::column_number(const str& column) const {
  auto c = columns.find(column);
  return c == columns.end() ? -1 : c->second;
}

const resultset* disk_table::value_set(const str& column, const str& value) const {
  auto c = columns.find(column);
  if (c == columns.end()) return nullptr;
  auto ix = indexes.find(c->second);
  if (ix == indexes.end()) return nullptr;
  auto v = ix->second.by_value.find(value);
  return v == ix->second.by_value.end() ? nullptr : &v->second;
}

int32_t disk_table::find(const str& column, const str& value) const {
  const resultset* s = value_set(column, value);
  if (!s || s->empty()) return 0;
  return s->first_id();
}

int32_t disk_table::find2(const str& c1, const str& v1, const str& c2, const str& v2) const {
  const resultset* a = value_set(c1, v1);
  const resultset* b = a ? value_set(c2, v2) : nullptr;
  if (!b) return 0;
  resultset out;
  intersect_limited(out, *a, *b, 1);
  return out.empty() ? 0 : out.first_id();
}

int32_t disk_table::find3(const str& c1, const str& v1, const str& c2, const str& v2,
                          const str& c3, const str& v3) const {
  const resultset* a = value_set(c1, v1);
  const resultset* b = a ? value_set(c2, v2) : nullptr;
  const resultset* c = b ? value_set(c3, v3) : nullptr;
  if (!c) return 0;
  resultset out;
  intersect3_limited(out, *a, *b, *c, 1);
  return out.empty() ? 0 : out.first_id();
}

void intersect_limited(resultset& out, const resultset& a, const resultset& b, uint64_t limit) {
  const resultset& walk = a.size() < b.size() ? a : b;
  const resultset& other = a.size() < b.size() ? b : a;
  for (resultset::const_iterator it = walk.cbegin(); it != walk.cend(); ++it) {
    if (!other.contains(*it)) continue;
    out.push_back(*it);
    if (limit != 0 && out.size() >= limit) return;
  }
}

void intersect3_limited(resultset& out, const resultset& a, const resultset& b,
                        const resultset& c, uint64_t limit) {
  const resultset* walk = &c;
  const resultset* o1 = &a;
  const resultset* o2 = &b;
  if (a.size() < b.size() && a.size() < c.size()) {
    walk = &a;
    o1 = &b;
    o2 = &c;
  } else if (b.size() < a.size() && b.size() < c.size()) {
    walk = &b;
    o1 = &a;
    o2 = &c;
  }
  for (resultset::const_iterator it = walk->cbegin(); it != walk->cend(); ++it) {
    if (!o1->contains(*it) || !o2->contains(*it)) continue;
    out.push_back(*it);
    if (limit != 0 && out.size() >= limit) return;
  }
}

// Object ids ---------------------------------------------------------------------

void disk_table::adopt_object_id(int32_t id, const str& oid) {
  auto old = row_object_ids.find(id);
  if (old != row_object_ids.end()) {
    if (old->second == oid) return;
    // The earlier id of the row keeps finding it, as it does until restart.
    old->second = oid;
  } else {
    row_object_ids.emplace(id, oid);
  }
  object_ids[object_id_key(oid)] = id;
}

str disk_table::object_id(int32_t id) {
  if (!row_exists(id)) return str();
  if (cached_id != id) load_row(id);
  return cached_object_id;
}

void disk_table::set_object_id(int32_t id, const str& oid) {
  if (!row_exists(id)) return;
  if (cached_id != id) load_row(id);
  cached_object_id = oid;
  cached_changed = true;
  adopt_object_id(id, oid);
  // Journalled before the save, so that the save's flush puts it on disk.
  journal_value(index_blocks[id / disk_block_ids], id, id_column, oid);
  save_row(id);
}

str disk_table::find_object_id(const str& oid) const {
  auto k = object_ids.find(object_id_key(oid));
  return k == object_ids.end() ? str() : str::str_int(k->second);
}

str disk_table::meminfo() const {
  str items;
  for (const auto& entry : indexes) {
    if (!items.empty()) items.append_char(',');
    items += str::format("%j:%d", fmt_str(entry.second.column),
                         fmt_int(static_cast<int>(entry.second.by_value.size())));
  }
  return str::format("{\"idx\":%d,\"size\":%d,\"col\":%d,\"lookup\":{%s}}", fmt_int(next_id),
                     fmt_int(size()), fmt_int(static_cast<int>(columns.size())), fmt_str(items));
}
