// What account code needs of the registrar's side of an account: its
// primary name, its domain, and the user-to-MAC index that tells which
// plug-and-play phones (rows of `macs`) carry which accounts.
//
// Stand-in until registrations exist: the index is a plain map here, filled
// only by set_user_macs. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "db/resultset.h"
#include "foundation/str.h"

// The name of the account's primary alias; empty for an unknown account.
str user_name(int32_t account_id);
// users.domain of the account; when empty, the domain of its primary alias,
// which is then written back. 0 for account 0.
int32_t user_domain(int32_t account_id);

// The ids of the `macs` rows that list the account.
resultset get_user_macs(int32_t account_id);
// Moves MAC row `mac_row` from the accounts of the blank-separated list
// old_users to those of new_users.
void set_user_macs(int32_t mac_row, const str& old_users, const str& new_users);

// The account's ANI (users ani), else its domain's; empty when neither has
// one. (No dial-plan ANI of ACDs yet.)
str get_user_ani(int32_t account_id);
