// disk_table: selections, counts, deletions by condition and walks, all
// answered from the in-memory index (no row file is read).

#include <utility>

#include "db/disk_table.h"
#include "foundation/log.h"

void disk_walk::clear() {
  ids.clear();
  all_rows = false;
  position = 0;
  columns.clear();
  values.clear();
}

int32_t resultset_id_after(const resultset& set, int32_t id) {
  if (id < 0) return set.empty() ? -1 : set.first_id();
  const id_block_map& blocks = set.body->blocks;
  auto b = blocks.lower_bound(id >> 8);
  if (b == blocks.end()) return -1;
  if (b->first == (id >> 8)) {
    int32_t next = (id & 255) + 1;
    if (next < 256) {
      int32_t w = next >> 5;
      uint32_t word = b->second.bits[w] & (~0u << (next & 31));
      for (;;) {
        if (word) return (b->first << 8) + (w << 5) + __builtin_ctz(word);
        if (++w == 8) break;
        word = b->second.bits[w];
      }
    }
    if (++b == blocks.end()) return -1;
  }
  for (int32_t w = 0; w < 8; ++w)
    if (b->second.bits[w]) return (b->first << 8) + (w << 5) + __builtin_ctz(b->second.bits[w]);
  return -1;  // blocks are never empty
}

int32_t resultset_id_before(const resultset& set, int32_t id) {
  if (id <= 0) return -1;
  const id_block_map& blocks = set.body->blocks;
  auto b = blocks.upper_bound(id >> 8);  // the first block above id's block
  if (b == blocks.begin()) return -1;
  --b;
  if (b->first == (id >> 8)) {
    int32_t prev = (id & 255) - 1;
    if (prev >= 0) {
      int32_t w = prev >> 5;
      uint32_t word = b->second.bits[w] & (~0u >> (31 - (prev & 31)));
      for (;;) {
        if (word) return (b->first << 8) + (w << 5) + 31 - __builtin_clz(word);
        if (--w < 0) break;
        word = b->second.bits[w];
      }
    }
    if (b == blocks.begin()) return -1;
    --b;
  }
  for (int32_t w = 7; w >= 0; --w)
    if (b->second.bits[w]) return (b->first << 8) + (w << 5) + 31 - __builtin_clz(b->second.bits[w]);
  return -1;
}

// Selections ---------------------------------------------------------------------

void disk_table::log_unknown_columns(const str& c1, const str& c2, const str* c3) const {
  if (!should_log(log_cat_general, 0)) return;
  str text = c3 ? str::format("Search in %s for %s %s %s is not implemented (set index)",
                              fmt_str(name), fmt_str(c1), fmt_str(c2), fmt_str(*c3))
                : str::format("Search in %s for %s %s is not implemented (set index)",
                              fmt_str(name), fmt_str(c1), fmt_str(c2));
  log_add_message_global(log_cat_general, 0, 0, text, empty_str);
}

void disk_table::select_into(resultset& out, const str& column, const str& value) const {
  out.clear();
  const resultset* s = value_set(column, value);
  if (s) out = *s;  // shared with the index until either side changes
}

resultset disk_table::select(const str& column, const str& value) const {
  resultset out;
  select_into(out, column, value);
  return out;
}

void disk_table::select2_into(resultset& out, const str& c1, const str& v1, const str& c2,
                              const str& v2) const {
  out.clear();
  const resultset* a = value_set(c1, v1);
  const resultset* b = a ? value_set(c2, v2) : nullptr;
  if (b) out = resultset::intersect(*a, *b);
}

resultset disk_table::select2(const str& c1, const str& v1, const str& c2, const str& v2) const {
  resultset out;
  select2_into(out, c1, v1, c2, v2);
  return out;
}

void disk_table::select3_into(resultset& out, const str& c1, const str& v1, const str& c2,
                              const str& v2, const str& c3, const str& v3) const {
  out.clear();
  if (column_number(c1) < 0 || column_number(c2) < 0 || column_number(c3) < 0) {
    log_unknown_columns(c1, c2, &c3);
    return;
  }
  const resultset* a = value_set(c1, v1);
  const resultset* b = a ? value_set(c2, v2) : nullptr;
  const resultset* c = b ? value_set(c3, v3) : nullptr;
  if (!c) return;
  // The two smaller sets first keeps the intermediate set small.
  const resultset* sets[3] = {a, b, c};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (sets[j]->size() < sets[i]->size()) std::swap(sets[i], sets[j]);
  resultset both = resultset::intersect(*sets[0], *sets[1]);
  out = both.empty() ? both : resultset::intersect(both, *sets[2]);
}

resultset disk_table::select3(const str& c1, const str& v1, const str& c2, const str& v2,
                              const str& c3, const str& v3) const {
  resultset out;
  select3_into(out, c1, v1, c2, v2, c3, v3);
  return out;
}

int32_t disk_table::count(const str& column, const str& value) const {
  const resultset* s = value_set(column, value);
  return s ? static_cast<int32_t>(s->size()) : 0;
}

int32_t disk_table::count2(const str& c1, const str& v1, const str& c2, const str& v2) const {
  if (column_number(c1) < 0 || column_number(c2) < 0) {
    log_unknown_columns(c1, c2, nullptr);
    return 0;
  }
  resultset out;
  select2_into(out, c1, v1, c2, v2);
  return static_cast<int32_t>(out.size());
}

int32_t disk_table::count3(const str& c1, const str& v1, const str& c2, const str& v2,
                           const str& c3, const str& v3) const {
  resultset out;
  select3_into(out, c1, v1, c2, v2, c3, v3);  // logs an undeclared column itself
  return static_cast<int32_t>(out.size());
}

void disk_table::delete_where(const str& column, const str& value) {
  resultset rows;
  select_into(rows, column, value);
  delete_rows(rows);
}

void disk_table::delete_where2(const str& c1, const str& v1, const str& c2, const str& v2) {
  resultset rows;
  select2_into(rows, c1, v1, c2, v2);
  delete_rows(rows);
}

// Walks --------------------------------------------------------------------------

// The first (or last) row of the walk's selection that is still a row.
int32_t disk_table::start_selection(disk_walk& walk, bool forward) const {
  walk.all_rows = false;
  int32_t id = walk.ids.empty() ? -1 : forward ? walk.ids.first_id() : *walk.ids.crbegin();
  if (id >= 0 && !ids.contains(id)) return step(walk, id, forward);
  walk.position = id > 0 ? id : 0;
  return walk.position;
}

int32_t disk_table::step(disk_walk& walk, int32_t id, bool forward) const {
  const resultset& set = walk.all_rows ? ids : walk.ids;
  // An id the walk never answered and that is not in what it walks (a row
  // that never existed, or one of another walk) ends it.
  if (id <= 0 || (id != walk.position && !set.contains(id))) {
    walk.position = 0;
    return 0;
  }
  int32_t at = id;
  for (;;) {
    at = forward ? resultset_id_after(set, at) : resultset_id_before(set, at);
    if (at <= 0) {
      walk.position = 0;
      return 0;
    }
    // Rows deleted since a selection was made are passed over.
    if (walk.all_rows || ids.contains(at)) break;
  }
  walk.position = at;
  return at;
}

int32_t disk_table::first(disk_walk& walk) const {
  walk.clear();
  walk.all_rows = true;
  walk.position = ids.empty() ? 0 : ids.first_id();
  return walk.position;
}

int32_t disk_table::last(disk_walk& walk) const {
  walk.clear();
  walk.all_rows = true;
  walk.position = ids.empty() ? 0 : *ids.crbegin();
  return walk.position;
}

// A start with one to three conditions: the walk keeps them and the rows
// matching them now.
int32_t disk_table::start_where(disk_walk& walk, std::vector<str>&& conditions,
                                std::vector<str>&& values, bool forward) const {
  walk.clear();
  walk.columns = std::move(conditions);
  walk.values = std::move(values);
  const std::vector<str>& c = walk.columns;
  const std::vector<str>& v = walk.values;
  if (c.size() == 1) {
    select_into(walk.ids, c[0], v[0]);
  } else if (c.size() == 2) {
    select2_into(walk.ids, c[0], v[0], c[1], v[1]);
  } else {
    select3_into(walk.ids, c[0], v[0], c[1], v[1], c[2], v[2]);
  }
  return start_selection(walk, forward);
}

int32_t disk_table::first_where(disk_walk& walk, const str& column, const str& value) const {
  return start_where(walk, {column}, {value}, true);
}

int32_t disk_table::last_where(disk_walk& walk, const str& column, const str& value) const {
  return start_where(walk, {column}, {value}, false);
}

int32_t disk_table::first_where2(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                                 const str& v2) const {
  return start_where(walk, {c1, c2}, {v1, v2}, true);
}

int32_t disk_table::last_where2(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                                const str& v2) const {
  return start_where(walk, {c1, c2}, {v1, v2}, false);
}

int32_t disk_table::first_where3(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                                 const str& v2, const str& c3, const str& v3) const {
  return start_where(walk, {c1, c2, c3}, {v1, v2, v3}, true);
}

int32_t disk_table::next(disk_walk& walk, int32_t id) const { return step(walk, id, true); }

int32_t disk_table::prev(disk_walk& walk, int32_t id) const { return step(walk, id, false); }

int32_t disk_table::next_where(disk_walk& walk, int32_t id, const str&) const {
  return step(walk, id, true);
}

int32_t disk_table::prev_where(disk_walk& walk, int32_t id, const str&) const {
  return step(walk, id, false);
}

int32_t disk_table::next_where2(disk_walk& walk, int32_t id, const str&, const str&) const {
  return step(walk, id, true);
}
