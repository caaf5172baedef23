// How an account and an address-book entry appear in caller identities:
// the account's name-addr, the number it shows on outside calls, and an
// entry's display name.
//
// Stand-in until registrations and caller identity exist: read straight from
// the rows, without display formats or ACD identities. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "\"Display\" <sip:name@domain>" of the account; without a display name
// the bare bracketed URI. Empty for an unknown account.
str user_name_addr(int32_t account, const str& extra);
// The account's `ani` setting, else its domain's `ani`.
str get_user_ani(int32_t account);
