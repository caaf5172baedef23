// The time-ordered list of wake-up calls waiting to be placed for accounts.
//
// Stand-in until the star-code subsystem exists: the entries are kept in
// memory but no call is placed. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void add_wakeup_element(uint64_t time_ms, int32_t account, const str& kind, const str& first,
                        const str& second);
// Removes the account's entries of that kind.
void remove_wakeup_elements(int32_t account, const str& kind);
// The next wall-clock time (ms since 1970) at which the time of day
// "hour:minutes" occurs in the zone; now when it is this very minute.
uint64_t next_wakeup_time(const str& time_of_day, const str& time_zone);
// How many entries of that kind wait for the account.
int wakeup_elements_pending(int32_t account, const str& kind);
