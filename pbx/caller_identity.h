// Who calls: the domain, account or trunk behind an incoming call, whether
// the call is private, and the caller's name from the called party's
// address book.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "pbx/incoming_call_standin.h"

// Outputs are 0, false or empty when nothing is found.
void identify_caller(const incoming_call_info& call, int32_t& domain, int32_t& account, int32_t& trunk,
                     bool& loopback, name_addr& caller, str& source);
void mark_call_private(int32_t cobj, int32_t account);
// A new name-addr; the argument is not changed.
name_addr apply_adrbook_caller_name(int32_t domain, int32_t called_account, const name_addr& caller);
