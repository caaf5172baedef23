// Who an incoming call comes from: the identity a user's phone presents,
// the caller identity of a call over a trunk (from the header the trunk's
// configuration names), and for a trunk call its domain and the extension
// it belongs to.
//
// Reads tables and one system setting; writes nothing. Control side, inside
// the routing of one incoming call (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "pbx/incoming_call.h"

// The P-Preferred-Identity of the request when it has one and the system
// setting ext_field is not "from"; else its From.
name_addr user_call_identity(const incoming_call_info& call);

// The header the trunk's from_source names ("pai", "ppi", "rpi", without
// its party, screen and privacy parameters) when the request has it, else
// the From; source receives the word of the header used. A display
// override of the record replaces the display name.
name_addr trunk_caller_identity(int32_t trunk, const incoming_call_info& call, str& source);

// Domain: the trunk's own, or for a trunk serving every domain the domain
// of the call's default destination (0 when none). Caller and source as
// trunk_caller_identity; extension: the extension the call is associated
// with, 0 for none.
void resolve_trunk_call(int32_t trunk, const incoming_call_info& call, int32_t& domain, int32_t& extension,
                        name_addr& caller, str& source);
