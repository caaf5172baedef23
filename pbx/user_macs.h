// The phones of each account: the index from an account to the `macs` rows
// whose `user` cell lists it. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "db/resultset.h"

// Account id to its `macs` row ids; an account has an entry only while its
// set is not empty.
extern std::map<int32_t, resultset> user2mac;
