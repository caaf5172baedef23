// table: an in-memory table of the database. Every row is addressed by a
// positive 32-bit id, every cell by row id and column name, and every cell
// value is a str. Rows live in pages of 1024 consecutive ids, kept in an
// ordered map by page number, with per-slot links to the occupied neighbours
// so that walks skip free slots. Indexed columns keep a value index: cell
// text to the result set of the ids holding it.
//
// Persistent tables keep one row file per row in the directory named after
// the table, plus "index.txt" with the next id (see db/row_file.h for the
// file forms and the cell encryption).
//
// Each table is one process-wide global object, built before start-up and
// living until exit; the table owns its pages, row records and indexes.
// Every operation runs on the control side with ctrl_run_mutex held (the
// control thread, or the callback thread running a timer callback); there is
// no lock of its own.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/resultset.h"
#include "db/row_file.h"
#include "foundation/str.h"

// One row record, owned by its page slot.
struct table_row {
  bool changed = false;    // a cell changed since the row file was last written
  // One per column number, up to the highest column the row has held text
  // in; the columns beyond are empty. A wide table (hundreds of columns, a
  // few set per row) so keeps a short vector. Read through row_cell_at.
  std::vector<str> cells;
  str object_id;           // 12 raw bytes, or empty
};

// One page of 1024 consecutive ids: id base + s sits in slot s. The links
// name, for every slot from first to last, the nearest occupied slot above
// (next) and below (prev); a freed slot keeps its links so a walk standing
// on it still finds its neighbours.
struct row_page {
  static constexpr int size = 1024;

  table_row* slots[size] = {};
  int16_t count = 0;
  int32_t base = 0;
  int16_t first = size;  // size when empty
  int16_t last = 0;      // 0 when empty
  int16_t next[size];
  int16_t prev[size];

  row_page() = default;
  row_page(const row_page&) = delete;
  row_page& operator=(const row_page&) = delete;
  ~row_page();

  // Links a slot that has just been filled (count not yet raised).
  void add_slot(int s);
  // Unlinks a slot that has just been freed (count not yet lowered).
  void remove_slot(int s);
  // Marks the page empty; slots and links are left as they are.
  void reset();
};

// The row's cell of column n, empty_str past the end of its cells.
inline const str& row_cell_at(const table_row& row, int32_t n) {
  return static_cast<size_t>(n) < row.cells.size() ? row.cells[static_cast<size_t>(n)] : empty_str;
}

// Makes room for cell n of a row written cell by cell. The vector's buffer
// comes from the string pool, whose buffers are powers of two including a
// 32-byte header: a capacity of one less than a power of two cells (32
// bytes each) fills its buffer exactly, so growing straight to that takes no
// more memory than the cells need, where doubling would soon take a buffer
// twice the size (a 21-column row: 2 KB instead of 1 KB).
inline void grow_cells(table_row& row, int32_t n) {
  static_assert(sizeof(str) == 32, "a cell is 32 bytes");
  const size_t needed = static_cast<size_t>(n) + 1;
  if (needed <= row.cells.size()) return;
  if (needed > row.cells.capacity()) row.cells.reserve((size_t{1} << std::bit_width(needed)) - 1);
  row.cells.resize(needed);
}

// Hash of a cell text for the value indexes: every lookup of an account,
// alias or registration by value goes through one, so it is a hash table
// rather than an ordered tree of text comparisons.
struct cell_hash {
  size_t operator()(const str& text) const noexcept {
    return std::hash<std::string_view>{}(std::string_view(text.data(), static_cast<size_t>(text.length())));
  }
};

// Cell text to the ids of the rows holding exactly that text. Unordered:
// listings of a column's values sort their own output.
using value_index = std::unordered_map<str, resultset, cell_hash>;

void value_index_add(value_index& index, int32_t id, const str& value);
void value_index_remove(value_index& index, int32_t id, const str& value);

// Run after a row save when the writer asks for notification.
using table_change_callback = void (*)(const str& table_name, int32_t id);

class table {
 public:
  explicit table(bool persist = true);
  table(const table&) = delete;
  table& operator=(const table&) = delete;
  ~table();

  // Set-up by the schema.
  void set_persist(bool on) { persist = on; }
  void set_binary() { binary = true; }
  void disable_auto_create() { auto_create = false; }
  void set_on_change(table_change_callback callback) { on_change = callback; }
  // Declares a column, or changes the flags of a declared one.
  void add_column(const str& column, bool indexed = false, bool encrypted = false);

  // Cell access (table.cpp).
  bool row_exists(int32_t id) const;
  int32_t column_number(const str& column) const;  // -1 when unknown
  str get(int32_t id, const str& column) const;     // empty for a missing row or column
  bool is_encrypted(const str& column) const;
  // Every column name with the row's cell; empty map for a missing row.
  void get_row_map(int32_t id, std::map<str, str>& out) const;
  table_row& make_row(int32_t id);  // created when missing; id at least 1
  void mark_changed(int32_t id);
  void build_index(int32_t column);
  // The row record, or null when the id has none.
  table_row* find_row(int32_t id) const;

  // Loading, saving and object ids (row_file.cpp).
  void load(const str& table_name);
  void init(const str& table_name);
  void read_next_id();
  // Writes next_id to "index.txt" when it changed; false when that write failed.
  bool save_next_id();
  // Writes the row when changed, or removes its file when the row is gone,
  // then runs on_change when notify is set. False when the file could not be
  // written: the row stays changed and nothing is notified.
  bool save_row(int32_t id, bool notify);
  str object_id(int32_t id) const;
  // The row record, or a shared empty record when the id has none.
  const table_row& peek_row(int32_t id) const;
  bool set_object_id(int32_t id, const str& object_id);
  str find_object_id(const str& object_id) const;  // row id as decimal text, or empty

  // Writes (table_write.cpp). The bool results are false only when a
  // requested save could not write the row file.
  bool set(int32_t id, const str& column, const str& value, bool save, bool notify);
  void set_row_map(int32_t id, const std::map<str, str>& values, bool mark);
  int32_t create_row(bool save);
  bool clear_row(int32_t id);
  void delete_row(int32_t id);
  void delete_rows(const resultset& ids);
  void clear();
  void delete_where(const str& column1, const str& value1);
  void delete_where2(const str& column1, const str& value1, const str& column2, const str& value2);
  void delete_where3(const str& column1, const str& value1, const str& column2, const str& value2,
                     const str& column3, const str& value3);
  void delete_where4(const str& column1, const str& value1, const str& column2, const str& value2,
                     const str& column3, const str& value3, const str& column4, const str& value4);

  // Lookups, counts and searches (table_lookup.cpp)
  int32_t find(const str& column, const str& value) const;
  int32_t find2(const str& column1, const str& value1, const str& column2, const str& value2) const;
  int32_t find3(const str& column1, const str& value1, const str& column2, const str& value2,
                const str& column3, const str& value3) const;
  int32_t find4(const str& column1, const str& value1, const str& column2, const str& value2,
                const str& column3, const str& value3, const str& column4, const str& value4) const;
  bool find_prefix_match(const str& column1, const str& value1, const str& column2,
                         const str& prefix) const;
  resultset select(const str& column, const str& value) const;
  resultset select2(const str& column1, const str& value1, const str& column2,
                    const str& value2) const;
  resultset select3(const str& column1, const str& value1, const str& column2, const str& value2,
                    const str& column3, const str& value3) const;
  resultset select_not_equal(const str& column, const str& value) const;
  resultset all_rows() const;
  int32_t count(const str& column, const str& value) const;
  int32_t count2(const str& column1, const str& value1, const str& column2,
                 const str& value2) const;
  int32_t row_count() const;
  int32_t size() const;

  // Ordered iteration (table_walk.cpp)
  // The lowest row id; the nearest row id above any id, so a walk goes on
  // past a row (or a whole page) deleted under it. 0 at the end.
  int32_t first() const;
  int32_t next(int32_t id) const;
  int32_t first_where(const str& column, const str& value) const;
  int32_t next_where(int32_t id, const str& column) const;
  int32_t first_where2(const str& column1, const str& value1, const str& column2,
                       const str& value2) const;
  int32_t next_where2(int32_t id, const str& column1, const str& column2) const;
  // What every walk with conditions runs: 1 to 3 column/value pairs,
  // upwards (forward) or downwards; a step matches the values of row id.
  int32_t walk_start(std::initializer_list<const str*> columns,
                     std::initializer_list<const str*> values, bool forward) const;
  int32_t walk_step(int32_t id, std::initializer_list<const str*> columns, bool forward) const;

  // Listing and multi-condition queries (table_list.cpp)
  // The mirror images of first and next.
  int32_t last() const;
  int32_t prev(int32_t id) const;
  int32_t last_where(const str& column, const str& value) const;
  int32_t prev_where(int32_t id, const str& column) const;
  int32_t last_where2(const str& column1, const str& value1, const str& column2,
                      const str& value2) const;
  int32_t prev_where2(int32_t id, const str& column1, const str& column2) const;
  int32_t first_where3(const str& column1, const str& value1, const str& column2,
                       const str& value2, const str& column3, const str& value3) const;
  int32_t next_where3(int32_t id, const str& column1, const str& column2,
                      const str& column3) const;
  int32_t last_where3(const str& column1, const str& value1, const str& column2,
                      const str& value2, const str& column3, const str& value3) const;
  int32_t prev_where3(int32_t id, const str& column1, const str& column2,
                      const str& column3) const;
  std::vector<str> column_names() const;
  void column_values(const str& column, std::vector<str>& out) const;
  void collect_column_values2(const str& column, const str& column2, const str& value2,
                              std::vector<str>& out) const;
  void collect_column_values(const str& column, const str& column2, const str& value2,
                             const str& column3, const str& value3,
                             std::vector<str>& out) const;
  str meminfo() const;

  // Data model.
  std::map<str, int32_t> object_ids;  // object_id_key -> row id
  str name;                           // also the directory of the row files
  int32_t next_id = 1;
  int32_t saved_next_id = 0;          // next_id last written to "index.txt"
  std::map<str, int32_t> columns;     // column name -> column number, in name order
  std::vector<bool> encrypted;        // per column number
  std::map<int32_t, row_page> rows;   // page number (id / 1024) -> page
  bool persist;
  bool auto_create = true;
  bool binary = false;
  table_change_callback on_change = nullptr;
  std::map<int32_t, value_index> indexes;  // column number -> index

 private:
  // Drops every row and page and empties the indexes (load and clear).
  void drop_rows();
  // The same as columns, hashed: what column_number looks a name up in when
  // its cache misses (names built per call, such as account settings read
  // by name, miss it), where the ordered map costs a text comparison per
  // level. The ordered map stays for the listings and the row files, which
  // walk the columns by name. Filled only by add_column, as columns is.
  std::unordered_map<str, int32_t, cell_hash> column_lookup;
};

// Lookups, counts and searches (table_lookup.cpp): out becomes the
// intersection of the sets.
void intersect_into(resultset& out, const resultset& a, const resultset& b);
void intersect3_into(resultset& out, const resultset& a, const resultset& b, const resultset& c);
