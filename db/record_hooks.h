// The points where data changes are reported: a row of a persisted
// in-memory table was written, a row is about to be deleted, a file of a
// domain was written, a media file's deletion was asked for.
//
// Rows report here only while record ids are on (replication_enabled, from
// setting replication_server at the last settings load). No hook changes a
// record, saves a row, touches a file or sends anything: the system keeps no
// replica, so each returns at once.
//
// The hooks run synchronously on the caller's thread inside its work (the
// table writes run on the control side with ctrl_run_mutex held); they take
// no lock of their own.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// After a row file was written: every column of the table with its plain
// cell text, and the row's record id (12 raw bytes).
void record_change_hook(const str& table_name, int32_t id, const std::map<str, str>& row,
                        const str& record_id);
// Before a row and its file go, while the row still exists.
void record_delete_hook(const str& table_name, int32_t id);
// After a file that belongs to the domain was written.
void notify_file_written(int32_t domain, const str& path);
// After the deletion of the domain's file was asked for.
void notify_file_deleted(int32_t domain, const str& path);

// Saved rows carry object ids and are reported to the hooks above while set;
// the settings load sets it from setting replication_server.
extern bool replication_enabled;
