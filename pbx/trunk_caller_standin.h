// Who a call from a trunk comes from, and which identity a user's phone
// claims in its request.
//
// Stand-in until the trunk caller identification exists: the domain is the
// trunk's `domain` (for a trunk serving all domains, the domain of the
// call's default destination), the caller is the header the trunk's
// `from_source` names ("pai", "ppi", "rpi"; the From otherwise or when that
// header is missing), and no account is associated with the caller.
// Control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "pbx/incoming_call.h"

// The P-Preferred-Identity of the record when the system setting ext_field
// is not "from" and the record has one, else a copy of its From.
void user_request_identity(name_addr& identity, const incoming_call_info& call);

void identify_trunk_caller(int32_t trunk, incoming_call_info& call, int32_t& domain, int32_t& account,
                           name_addr& caller, str& source);
