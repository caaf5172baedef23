// disk_table: a table for high-volume records (call records, statistics,
// logins, the mail queue, chats, recordings, outbound lists) that keeps only
// its row ids and the values of its indexed columns in memory. Every other
// cell is read from the row's file on demand, through a cache of one row.
//
// Files, in the directory named as the table: "index.txt" (the next row id),
// one row file "<id>.xml" per row (binary "TLVB" form, XML read too), and
// "index/<block>.bin": per block of 2048 ids a snapshot of the indexed values
// followed by a journal of later changes, so that start-up reads the index
// files instead of every row file. An index that is missing, damaged or does
// not cover every row file is rebuilt from the row files at start.
//
// Every disk table is one global object built empty at program start; the
// schema declares its columns (add_column) and loads it (read). Walks are
// state of the caller: each holds its own disk_walk, so walks over one table
// never disturb each other.
//
// Ownership and threads: tables, their result sets and walks belong to the
// control side and are used with ctrl_run_mutex held (or at start-up before
// the threads exist); they have no lock of their own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "db/resultset.h"
#include "foundation/str.h"

constexpr int32_t disk_block_ids = 2048;  // ids per index file

// One indexed column.
struct disk_column_index {
  disk_column_index() = default;
  // A copy starts without a remembered place (it would point into the
  // original's map).
  disk_column_index(const disk_column_index& other)
      : by_value(other.by_value), by_row(other.by_row), column(other.column) {}
  disk_column_index& operator=(const disk_column_index& other) {
    by_value = other.by_value;
    by_row = other.by_row;
    column = other.column;
    ++erasures;
    return *this;
  }

  std::map<str, resultset> by_value;  // value -> rows holding it (an entry may be left empty)
  std::map<int32_t, str> by_row;      // every row -> its value
  str column;                         // the column's name, as index records name it

  // The row's value; null when by_row has none. A walk's next or previous
  // row is found from the last one in one step.
  const str* row_value(int32_t id) const;
  // Every erase from by_row counts here, which retires the remembered place.
  uint64_t erasures = 0;
  mutable std::map<int32_t, str>::const_iterator last_found;
  mutable uint64_t last_found_erasures = ~uint64_t{0};
};

// The index state of one block of 2048 ids.
struct disk_index_block {
  int32_t rows_in_block = 0;
  int32_t changes = 0;      // "s" records in the file since its last snapshot
  int32_t journal_row = 0;  // where a reader of the file stands at its end,
  str journal_column;       // pending records included
  str pending;              // journal records not yet appended to the file
};

// A caller's walk over one disk table: a start (first, last, first_where ...)
// fills it, the steps (next, prev, next_where ...) move it. A walk with a
// condition walks the rows that matched at its start; a walk over all rows
// sees rows created after its position. Rows deleted during a walk are passed
// over, and deleting the row just returned does not end the walk.
struct disk_walk {
  resultset ids;          // the selection of a start with a condition
  bool all_rows = false;  // walks the table's rows instead of ids
  int32_t position = 0;   // the id answered last; 0 before a start and at the end
  std::vector<str> columns;
  std::vector<str> values;
  void clear();
};

class disk_table {
 public:
  disk_table() = default;
  ~disk_table();
  disk_table(const disk_table&) = delete;
  disk_table& operator=(const disk_table&) = delete;

  // Declaration and loading (start-up).
  // A name already declared, "_id", an empty name or one longer than 255
  // bytes (the limit of the index records) is not declared.
  void add_column(const str& column, bool indexed);
  // Takes the name and loads the table from the directory of that name.
  void read(const str& table_name);
  // Rebuilds every index file and the in-memory index from the row files.
  void rebuild_index();

  // Rows and cells.
  bool row_exists(int32_t id) const { return id > 0 && ids.contains(id); }
  uint32_t row_count() const { return static_cast<uint32_t>(ids.size()); }
  void all_rows(resultset& out) const { out = ids; }
  int32_t create_row(bool save);
  str get(int32_t id, const str& column);
  void set(int32_t id, const str& column, const str& value, bool save);
  void save_row(int32_t id);
  void get_row_map(int32_t id, std::map<str, str>& out);
  void set_row_map(int32_t id, const std::map<str, str>& cells);
  void delete_row(int32_t id);
  void delete_rows(const resultset& rows);
  void clear();

  // Lookups on indexed columns.
  int32_t find(const str& column, const str& value) const;
  int32_t find2(const str& c1, const str& v1, const str& c2, const str& v2) const;
  int32_t find3(const str& c1, const str& v1, const str& c2, const str& v2, const str& c3,
                const str& v3) const;
  int32_t column_number(const str& column) const;

  // Object ids of replication ("_id", 12 raw bytes).
  str object_id(int32_t id);
  void set_object_id(int32_t id, const str& oid);
  str find_object_id(const str& oid) const;

  str meminfo() const;

  // Queries answered from the in-memory index alone (no row file is read).
  void select_into(resultset& out, const str& column, const str& value) const;
  resultset select(const str& column, const str& value) const;
  void select2_into(resultset& out, const str& c1, const str& v1, const str& c2,
                    const str& v2) const;
  resultset select2(const str& c1, const str& v1, const str& c2, const str& v2) const;
  void select3_into(resultset& out, const str& c1, const str& v1, const str& c2, const str& v2,
                    const str& c3, const str& v3) const;
  resultset select3(const str& c1, const str& v1, const str& c2, const str& v2, const str& c3,
                    const str& v3) const;
  int32_t count(const str& column, const str& value) const;
  int32_t count2(const str& c1, const str& v1, const str& c2, const str& v2) const;
  int32_t count3(const str& c1, const str& v1, const str& c2, const str& v2, const str& c3,
                 const str& v3) const;
  int32_t size() const { return static_cast<int32_t>(ids.size()); }
  resultset row_ids() const { return ids; }
  void delete_where(const str& column, const str& value);
  void delete_where2(const str& c1, const str& v1, const str& c2, const str& v2);

  // Walks. A start answers the first id (0: nothing to walk); a step takes
  // the id answered before and answers the next one, 0 at the end. The
  // column arguments of the steps are not consulted: a step walks what its
  // start selected.
  int32_t first(disk_walk& walk) const;
  int32_t last(disk_walk& walk) const;
  int32_t first_where(disk_walk& walk, const str& column, const str& value) const;
  int32_t last_where(disk_walk& walk, const str& column, const str& value) const;
  int32_t first_where2(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                       const str& v2) const;
  int32_t last_where2(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                      const str& v2) const;
  int32_t first_where3(disk_walk& walk, const str& c1, const str& v1, const str& c2,
                       const str& v2, const str& c3, const str& v3) const;
  int32_t next(disk_walk& walk, int32_t id) const;
  int32_t prev(disk_walk& walk, int32_t id) const;
  int32_t next_where(disk_walk& walk, int32_t id, const str& column) const;
  int32_t prev_where(disk_walk& walk, int32_t id, const str& column) const;
  int32_t next_where2(disk_walk& walk, int32_t id, const str& c1, const str& c2) const;

  // State. The queries read columns, indexes and ids; the rest is the
  // storage's own.
  str name;                // table name and directory; empty until read
  int32_t next_id = 0;     // next id to hand out
  int32_t saved_next_id = 0;
  std::map<str, int32_t> columns;  // name -> column number, in declaration order from 0
  int32_t cached_id = 0;           // the row in the cache; 0 = none
  std::vector<str> cached_cells;   // by column number
  str cached_object_id;
  bool cached_changed = false;  // the cache holds cell changes not yet in the row file
  std::map<int32_t, disk_column_index> indexes;  // column number -> index
  resultset ids;                                 // every row
  std::map<str, int32_t> object_ids;             // object_id_key of an "_id" -> row
  std::map<int32_t, str> row_object_ids;         // row -> its "_id", for rows that have one
  std::map<int32_t, disk_index_block> index_blocks;

  // Storage internals, public for the index tests.
  void load_row(int32_t id);
  void index_set(disk_column_index& index, int32_t id, const str& value);
  void index_remove(disk_column_index& index, int32_t id);
  void journal_position(disk_index_block& block, int32_t row, const str& column);
  void journal_append(disk_index_block& block, const str& bytes);
  void journal_value(disk_index_block& block, int32_t row, const str& column, const str& value);
  void journal_delete(disk_index_block& block, int32_t row);
  void journal_flush(disk_index_block& block);
  void write_index_block(int32_t block);
  void read_index();
  void save_next_id();
  // The path of a block's index file.
  str index_file(int32_t block) const;
  // The row file's text from the cache (binary form).
  str row_text() const;
  // Applies the records of one index file of the block. False when the file
  // is empty, cut short or damaged (records before that point stay applied);
  // seen gets the rows it placed, last_row the row current at its end.
  bool parse_index_file(const str& text, int32_t block, const str& path, resultset& seen,
                        int32_t& last_row);

 private:
  bool files_allowed() const;
  void place_row(int32_t id, const str& value, disk_column_index& index);
  void forget_row(int32_t id);
  void delete_one(int32_t id, bool flush);
  void adopt_object_id(int32_t id, const str& oid);
  void reload_blocks(const std::vector<int32_t>& blocks, const std::vector<int32_t>& file_ids);
  void check_row_files(std::vector<int32_t>& damaged);
  // The rows holding the value in an indexed column; null when the column is
  // not declared, not indexed, or no row has held the value.
  const resultset* value_set(const str& column, const str& value) const;
  int32_t step(disk_walk& walk, int32_t id, bool forward) const;
  int32_t start_selection(disk_walk& walk, bool forward) const;
  int32_t start_where(disk_walk& walk, std::vector<str>&& conditions, std::vector<str>&& values,
                      bool forward) const;
  void log_unknown_columns(const str& c1, const str& c2, const str* c3) const;
};

// The lowest ids present in both (all three) sets, ascending, at most limit
// of them (0: no limit).
void intersect_limited(resultset& out, const resultset& a, const resultset& b, uint64_t limit);
void intersect3_limited(resultset& out, const resultset& a, const resultset& b,
                        const resultset& c, uint64_t limit);

// The smallest id of the set above id (the greatest below it); -1 when there
// is none. The id itself need not be in the set.
int32_t resultset_id_after(const resultset& set, int32_t id);
int32_t resultset_id_before(const resultset& set, int32_t id);
