// Finding a number in the address books of an account and of its domain.
//
// Stand-in until the address books exist: the number is looked up as given
// (no global form yet) in the columns number, mobile and fax, nothing is
// logged. Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The row of table adrbook: the account's own entries first (when the
// account is not 0), then the domain's shared ones (empty `user`); 0 for
// none or for an empty number.
int32_t find_adrbook_entry(int32_t domain_id, int32_t account_id, const str& number);
