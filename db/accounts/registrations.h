// Account-level services over registrations and call legs: removing a
// registration or subscription with its index rows and bookkeeping (history,
// registered time, removal counters, statistics), removing every row that
// matches a column, accounting an extension's registered time, counting an
// account's legs, and the check-sync of an account's phones.
//
// Registration start times (`registrations`.`start`) are wall-clock
// nanoseconds since 1970 in the shared 16-hex-digit time form, so a duration
// survives a reboot of the host; writers take the time from
// registration_clock_ns.
//
// No state of its own. Control side only, with ctrl_run_mutex held (or at
// start-up before the other threads run).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Wall-clock nanoseconds since 1970: the clock of `registrations`.`start`.
uint64_t registration_clock_ns();

// Removes the row and its `regidx` rows; a registration (empty `event`) also
// gets its log line, history entry, time account, counters and statistics.
// An id without a row is ignored.
void delete_registration(int32_t reg);
// delete_registration for every row whose column equals the value.
void delete_registrations_by(const str& column, const str& value);

// Brings the extension's `total_reg` up to date; 0 for a non-extension.
int update_registered_time(int32_t account);

int count_account_legs(int32_t account);
// Inbound legs in any state, others only when connected or on hold.
int count_active_legs(int32_t account);

// Sends a check-sync to every registered phone of an extension and marks
// every other MAC row of the account with `check-sync` "false".
void resync_account_phones(int32_t account);
