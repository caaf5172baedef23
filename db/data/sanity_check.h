// The consistency check and data upgrades that every database load runs:
// deletes rows whose references point nowhere, repairs what can be derived,
// fills empty domain defaults, moves data out of older storage forms and
// raises the stored data version. On a current, consistent database it
// changes nothing and logs nothing.
//
// Works on the global tables; keeps no state between calls. Runs on the
// control side only: the main thread during start-up before the other
// threads exist, or code holding ctrl_run_mutex (the in-process restart,
// the failover takeover).
#pragma once

#include <cstdint>

#include "foundation/str.h"

class table;

// The whole pass; called by load_database after the call state of the
// previous run has been discarded.
void database_sanity_check();

// Two-way check of one account type: rows of type_table that no account of
// that type names are deleted, and accounts of that type whose row is gone
// are deleted with their aliases.
void check_account_type_table(table& type_table, const str& type_name);

// Writes the default header templates into one trunk row (saved).
void set_default_trunk_headers(int32_t trunk_id);
