// The schema's in-memory tables. Call objects and legs live in memory only
// and are never created by a write to a missing row.
#include "db/tables.h"

table cobjs(false);
table legs(false);
table domains;
table mohs;
table srvflags;
table colines;

namespace {

struct call_tables_setup {
  call_tables_setup() {
    cobjs.disable_auto_create();
    legs.disable_auto_create();
  }
} call_tables_setup_once;

}  // namespace
