// Which disk tables exist, by name: each disk table registers itself under
// its name when the schema loads it (disk_table::read), so that code which
// gets a table name from outside (a report, an API request) finds the table
// without a list of its own.
//
// The registry belongs to the control side (ctrl_run_mutex, or start-up).
#pragma once

#include "foundation/str.h"

class disk_table;

// The table loaded under that name; for any other name an empty, nameless
// table that is never loaded and never writes a file.
disk_table& find_disk_table(const str& name);

// Called by disk_table::read; a later registration under the same name wins.
void register_disk_table(const str& name, disk_table& table);
// Called when a table object goes away.
void unregister_disk_table(disk_table& table);
