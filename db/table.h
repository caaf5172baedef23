// table: an in-memory table of rows, each addressed by a positive id, each
// cell by row id and column name, every cell a str.
//
// This version keeps the rows in an ordered map and offers the operations the
// control side's housekeeping uses (reading and writing cells, creating,
// counting and walking rows, emptying a table); row files, indexes and the
// other queries join it with the table database.
//
// Tables are process-wide objects of the control side: callers hold
// ctrl_run_mutex, or run during start-up before the threads exist.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

class table {
 public:
  explicit table(bool persist = true) : persist(persist) {}
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  void set_persist(bool on) { persist = on; }
  void disable_auto_create() { auto_create = false; }

  bool row_exists(int32_t id) const { return rows.find(id) != rows.end(); }
  // The cell's text; empty for a missing row or column.
  str get(int32_t id, const str& column) const;
  // Row id 0 is ignored; a missing row is created only while auto_create is
  // on, otherwise the write is logged and dropped.
  void set(int32_t id, const str& column, const str& value, bool save, bool notify);
  // A new empty row with the next free id (at least 1).
  int32_t create_row(bool save);
  void save_row(int32_t id, bool notify);
  void delete_row(int32_t id) { rows.erase(id); }
  void clear() { rows.clear(); }

  // Rows whose column holds exactly the value.
  int32_t count(const str& column, const str& value) const;
  int32_t row_count() const { return static_cast<int32_t>(rows.size()); }
  int32_t size() const { return row_count(); }
  // Lowest id, and the next id above the given one; 0 at the end.
  int32_t first() const;
  int32_t next(int32_t id) const;

  str name;  // for log lines; empty until the table is loaded
  bool persist;
  bool auto_create = true;
  int32_t next_id = 1;
  std::map<int32_t, std::map<str, str>> rows;
};
