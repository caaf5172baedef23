// Loading the database at start and the start-up services of the settings
// and the domain data: the settings file name, the corruption check switch,
// the database load, the posting of every setting to the server side, the
// start-up upgrades and migrations.
//
// Stand-in until the table database and the settings subsystem exist: the
// load and the upgrades find no tables and do nothing, the settings keep
// their defaults, and posting has no down queue to post to. All of it runs
// on the control side: during start-up before the threads, or with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

extern str settings_file;                // "pbx.xml" unless --config replaced it
extern bool check_database_corruption;  // false with --ignore-corrupt

// Settings, tables, corruption check (may end the process with status 1),
// log levels from the settings, sanity checks and upgrades.
void load_database();

// Stores a setting's value and posts it down; no side effect, no save. The
// caller holds ctrl_run_mutex.
void ctrl_write_setting(int index, const str& value);

// Posts every setting, the pair "finished" = "true" and each domain's log
// level down to the server side.
void post_all_settings();

void check_recording_timestamps();
void load_button_profiles();
void migrate_permissions_to_groups();

// Logs that process affinity cannot be set; changes nothing.
void set_process_affinity();
