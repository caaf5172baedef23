// The emergency location of an account.
//
// Stand-in until emergency locations are resolved: the account's `location`
// cell, else the domain's `default_location`, read as a row id of table
// locations. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// The row id in locations, 0 when none applies.
int32_t get_user_location(int32_t domain, int32_t account);
