// Small services around the trunk table: the way from a line value or a
// registration Call-ID to its trunk, the trunk's text in log lines, and the
// per-trunk count of outgoing call attempts cancelled before they rang
// (reported as SFC in the legs' voice-quality reports).
//
// Server side, srv_run_mutex held (checked where it says so).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "server/trunks/trunk.h"

// The trunk that the key leads to through the index (trunk_lines or
// trunk_callids); trunk_table.end() when the key is unknown or its trunk is
// gone. Checks srv_run_mutex.
std::map<str, trunk>::iterator find_from_index(std::map<str, str>& index, const str& key);

// "name (id)" for a trunk of the table, else the id itself.
str trunk_display_text(const str& id);

// Removes the key from an index; nothing when it is absent.
void remove_index_entry(std::map<str, str>& index, const str& key);

// 0 for "lo" and unknown ids; the other two do nothing for those. Each
// checks srv_run_mutex.
int32_t get_service_access_fail_count(const str& id);
void increase_service_access_fail_count(const str& id);
void reset_service_access_fail_count(const str& id);
