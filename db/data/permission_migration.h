// Migration of the per-account permission settings of the old data layout
// into permission groups (tables groups, group_members, group_access and
// group_permissions).
//
// The old settings are columns the schema no longer declares, so they live
// only in the row files and vanish from a file as soon as its row is saved.
// capture_legacy_permissions therefore copies them, before the database is
// loaded and anything can save a row, into one snapshot file that stays
// until the migration has written all its groups. The migration reads the
// snapshot when there is one; a snapshot left by an interrupted start means
// the group rows found are that start's partial work: they are dropped and
// the migration runs again from the snapshot. The snapshot also stays when
// a group row could not be written. Without a snapshot the migration runs
// only while `groups` is empty and reads the row files themselves.
//
// A finished migration leaves a mark file, so that later starts read no old
// row file again, even when the migration made no group at all or every
// group was deleted since: the old columns left in row files are history
// then. A snapshot left behind wins over the mark. A configuration restore
// removes the mark, as restored tables may come from the old layout.
//
// Everything here runs on the main thread during start-up, before the other
// threads exist, and takes no lock of its own.
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

// The snapshot file, relative to the working directory.
extern const char* const legacy_permissions_file;
// The mark of a finished migration, relative to the working directory.
extern const char* const permissions_migrated_file;

// Copies the old permission columns of every row that holds any into the
// snapshot file; does nothing when a snapshot exists already, when the
// migration is marked finished, when `groups` has row files, or when no row
// holds an old column. Reads the table
// directories directly: the tables need not be loaded.
void capture_legacy_permissions();

// The start-up entry: migrates every domain unless groups exist or the
// migration is marked finished; once every group row is on disk it marks the
// migration finished and removes the snapshot.
void migrate_permissions_to_groups();
// The whole migration of one domain, merge pass and naming step included.
void migrate_domain_permissions(int32_t domain);

// Group writers; each new row is saved when created and after its last cell.
int32_t create_group(int32_t domain, const str& name);
void add_group_permission(int32_t group, const str& word);
void add_group_members(int32_t group, const resultset& accounts);
void set_group_specific(int32_t group, const resultset& accounts);
int32_t create_public_group(int32_t domain, const str& name, const str& word,
                            const resultset& accounts);

// Tests the candidate against the subscriber's dialog-subscription list:
// matched when an entry's first field matches the candidate's name, pickup
// when such an entry's second field is not "np".
void match_subscription_list(int32_t candidate, int32_t subscriber, const str& list, bool& matched,
                             bool& pickup);
// The account receives the word ("*": everywhere; a list: on the listed
// extensions of the domain).
void migrate_grant_setting(int32_t domain, int32_t account, const str& label, const str& word,
                           const str& value);
// The listed extensions of the domain receive the word towards the account.
void migrate_admit_setting(int32_t domain, int32_t account, const str& label, const str& word,
                           const str& value);
// Names the domain's unnamed groups "<group word> <n>", n from 1.
void name_unnamed_groups(int32_t domain);

// Test hook: called after each domain is migrated; returning true stops the
// migration there, as a start cut short would (the snapshot stays).
extern bool (*permission_migration_interrupt)(int32_t domain);
