// From an account to its provisioned phones: the index user2mac from account
// id to the `macs` rows whose `user` cell lists the account. It is never
// stored: the start-up checks build it from the rows, and every writer of a
// `user` cell keeps it in step through set_user_macs.
//
// Owned by the control side; no lock of its own (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

// Assigns the account's set of `macs` row ids to macs_out when it has one;
// otherwise macs_out is left as passed. The set is a snapshot: later
// changes of the index do not show in it.
void get_user_macs(uint32_t account_id, resultset& macs_out);
// The `user` cell of row mac_row changes from old_users to new_users
// (blank-separated account ids; empty for a new or deleted row).
void set_user_macs(uint32_t mac_row, const str& old_users, const str& new_users);
// Accounts with at least one MAC row, for the memory statistics.
int32_t user2mac_size();
