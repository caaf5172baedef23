// Record hooks of replication: the table database reports every written row
// save and every row deletion of a persisted table while replication is on.
//
// Stand-in until the domain-data subsystem exists: both hooks do nothing.
// They run on the control side with ctrl_run_mutex held, inside the table
// write that triggered them; the tables rely on no effect of them.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// After a row file was written: every column name with its plain cell text,
// and the row's object id (12 raw bytes).
void record_change_hook(const str& table_name, int32_t id, const std::map<str, str>& row,
                        const str& record_id);
// When a row is deleted.
void record_delete_hook(const str& table_name, int32_t id);
