// Loading the database at start and the start-up services of the domain
// data: the settings file name, the corruption check switch, the database
// load, the start-up upgrades and migrations.
//
// Stand-in until the domain data subsystem exists: the load reads the
// settings and registers the tables; the corruption check, the sanity
// checks and the upgrades do nothing. All of it runs on the control side:
// during start-up before the threads, or with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

extern str settings_file;                // "pbx.xml" unless --config replaced it
extern bool check_database_corruption;  // false with --ignore-corrupt

// Settings (may end the process with status 1), then the tables; later the
// corruption check, log levels from the settings, sanity checks and upgrades.
void load_database();

// Logs that process affinity cannot be set; changes nothing.
void set_process_affinity();
