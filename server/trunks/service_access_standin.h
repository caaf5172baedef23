// Failed-access counts of the trunks, by key (the trunk id): how many
// outgoing attempts over a trunk were cancelled before they rang since the
// last call that rang.
//
// Stand-in until the trunks keep them: a plain map with no expiry. Server
// side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// 0 when the key has no count; the key "lo" is never counted.
int32_t get_service_access_fail_count(const str& key);
void increase_service_access_fail_count(const str& key);
void reset_service_access_fail_count(const str& key);
