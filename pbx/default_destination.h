// The destination of a trunk call by the trunk's rules, EPID or the domain's
// default destination.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "db/accounts/account_ref.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

void find_default_destination(uint32_t trunk, const uri& request_uri, const name_addr& to, const name_addr& from,
                              const name_addr& diversion, uint32_t& domain, account_ref& account, str& destination);
