// The database load: the one way the data side of the process comes into
// memory. It reads the settings file and every table, refuses a database
// whose mailbox PINs are mostly unreadable, applies the logging settings,
// drops the call state of the previous run, then runs the consistency check
// and rebuilds the in-memory state derived from the tables.
//
// Also here: the corruption-test switch the command line sets for the load
// and the CPU affinity request of the media thread. The settings file name
// belongs to the settings file (settings_file.h).
//
// load_database runs on the main thread during start-up before any other
// thread exists, and again from control-side code holding ctrl_run_mutex
// (failover takeover, restart after a configuration restore). It keeps no
// state between calls: every call runs the whole sequence.
#pragma once

#include <cstdint>

#include "db/settings/settings_file.h"
#include "foundation/str.h"

extern bool ignore_corrupt;  // --ignore-corrupt: skip the corruption test

// The whole load. Returns with the database loaded, checked and rebuilt, or
// ends the process with status 1 when the corruption test fails.
void load_database();

// The corruption test over table extensions: true when more than half of
// its rows hold a mailbox PIN that is not valid UTF-8 (integer percentage
// above 50). An empty table is never corrupt.
bool database_seems_corrupt();
// The test's verdict from its two counts.
bool pins_seem_corrupt(int32_t rows, int32_t invalid);

// The log file, length, duration and category levels from the settings,
// then the syslog destination and the DNS servers.
void apply_log_settings();

// Empties legs and cobjs and the call-object time-outs, then frees the CO
// lines the old legs held.
void discard_call_state();

// Logs that process affinity cannot be set; changes nothing.
void set_process_affinity();
