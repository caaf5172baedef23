// Accounts by alias as account references, and the test whether a caller
// names neither an account nor a number.
//
// Stand-in until domains and accounts offer them: built on the alias lookups
// of lookup.h. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "db/accounts/account_ref.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"

// The alias row of the domain with exactly that name; (0, 0) when none, or
// when the account is disabled and disabled ones were not asked for.
account_ref find_account_ref(int32_t domain, const str& name, bool include_disabled);
// The same in any domain (the lowest alias row).
account_ref find_account_ref_global(const str& name, bool include_disabled);
// True when the caller's user part names no enabled account of the domain
// and is not a number of at least three characters ("+" and digits, the
// "+" counted). An empty user part is anonymous.
bool is_anonymous_caller(int32_t domain, const name_addr& caller);
