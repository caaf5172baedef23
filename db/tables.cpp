// The schema's in-memory tables. Call objects and legs live in memory only
// and are never created by a write to a missing row.
#include "db/tables.h"

table cobjs(false);
table legs(false);
table domains;
table mohs;
table srvflags;
table colines;
table certificates;

namespace {

// The columns the control side's housekeeping reads and writes, declared
// once at program start until the schema declares every table's columns.
struct tables_setup {
  tables_setup() {
    cobjs.disable_auto_create();
    legs.disable_auto_create();
    cobjs.add_column(str("domain"));
    legs.add_column(str("domain"));
    domains.add_column(str("name"));
    for (const char* column : {"name", "type", "seek", "file"}) mohs.add_column(str(column));
    for (const char* column : {"mode", "state"}) srvflags.add_column(str(column));
    for (const char* column : {"user", "ts", "leg"}) colines.add_column(str(column));
    certificates.add_column(str("private"), false, true);
    certificates.add_column(str("public"));
    certificates.add_column(str("subject"), true);
    certificates.add_column(str("type"));
  }
} tables_setup_once;

}  // namespace
