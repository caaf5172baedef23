// Deleting names of accounts and domains, whole domains, and dial plans.
//
// An account lives while it has a `user_alias` row and a domain while it has
// a `domain_alias` row: deleting the last name deletes the account (through
// delete_account) or the domain with all its data. Every walk that deletes
// rows walks a selection taken before the first deletion.
//
// No state of its own. Control side only, with ctrl_run_mutex held.
#pragma once

#include <cstdint>

void delete_user_alias(int32_t alias);
void delete_account_aliases(int32_t account);
void delete_domain_alias(int32_t alias);
void delete_domain(int32_t domain);
void delete_dial_plan(int32_t plan);
void delete_dial_plan_entry(int32_t entry);
