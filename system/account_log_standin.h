// Per-account log capture (lines of an account's devices kept under their
// address) and the account's time zone.
//
// Stand-in until the system maintenance subsystem exists: the capture sets
// are kept in memory, nothing is captured. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Account 0 is ignored. The key is a raw address of 4 or 16 bytes.
void account_log_add(int32_t account, const str& key);
void account_log_remove(int32_t account, const str& key);
bool account_log_contains(int32_t account, const str& key);
// The account's own tz setting, else its domain's.
str account_timezone(int32_t account);
