// The table catalogue as data: which tables exist, of which kind, with which
// storage flags and columns, in the order they are registered and read.
// register_tables, clear_tables and the lookups by name (tables.cpp) walk
// it; nothing else lists tables.
//
// Constant data built before start-up code runs; any thread may read it.
#pragma once

#include <vector>

#include "foundation/str.h"

class table;
class disk_table;

struct schema_column {
  const str* name;
  bool indexed;
  bool encrypted;  // stored encrypted in the row files (in-memory tables only)
};

struct schema_table {
  const str* name;
  table* memory;     // set for an in-memory table
  disk_table* disk;  // set for an on-disk table
  const schema_column* columns;
  int column_count;
  bool binary;             // rows written in the binary form
  bool no_auto_create;     // a write to a missing row creates nothing
  int persist_setting;     // setting that makes the rows stored when "true"; -1 for none
  bool by_name;            // found by find_table / find_disk_table
  bool cleared;            // emptied by clear_tables
};

constexpr int schema_table_count = 70;
constexpr int schema_clear_count = 48;

extern const schema_table schema_catalogue[schema_table_count];
extern const str* const schema_clear_order[schema_clear_count];

// The entries of the catalogue given that a restore empties, in the order of
// schema_clear_order (nullptr for the call-object time-out list), each found
// by its name; a name the catalogue lacks is left out.
void schema_cleared_entries(const schema_table* catalogue, int count, std::vector<const schema_table*>& out);

// Sets a table's row-file form and auto-create flag and declares its columns
// in order; declaring again changes nothing.
void schema_declare_table(const schema_table& t);
