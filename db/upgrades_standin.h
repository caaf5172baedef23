// Start-up upgrades that main runs after the database load: recording
// timestamps, phone button maps and the migration of old per-account
// permissions into groups.
//
// Stand-in until those upgrades exist: each does nothing. Main thread at
// start-up, before the other threads.
#pragma once

void check_recording_timestamps();
void load_button_profiles();
void migrate_permissions_to_groups();
