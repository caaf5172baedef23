// The emergency location of an account: the civic location (row of table
// locations) that an outgoing emergency call reports and paging shows.
//
// Reads only. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// An extension's own `location`, else the domain's `default_location`; a
// row is only taken when it exists and belongs to the given domain, so a
// stale or foreign id reads as none. 0 when none applies.
int32_t get_user_location(int32_t domain, int32_t account);
