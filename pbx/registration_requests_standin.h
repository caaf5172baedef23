// The registration code's answer to the registrar's first question about a
// Call-ID: its register policy (kind 33, answered with kind 76).
//
// Stand-in until the registration credentials exist: a Call-ID whose From
// names an enabled account is accepted for that account's domain, with the
// domain's name as realm and the account's own credential pairs (no address
// list, always authenticated); any other is refused, so the registrar is
// never left waiting. Each call first goes to its observer, null in the
// program; a test sets it. Control side only (ctrl_run_mutex held).
#pragma once

#include "bus/post_registration.h"
#include "foundation/str.h"

extern void (*registration_credentials_observer)(const register_policy_request& record);

void registration_credentials(const register_policy_request& record);
