// Where a call that arrives on a trunk goes: the trunk's destination rules
// (its `dial_extension`) applied to the request URI or one of the call's
// headers, or, when the trunk asks for no rules ("!"), the domain's default
// destination. Used by the routing of trunk calls and by the domain choice
// of trunks that serve every domain.
//
// Reads tables only and keeps no state; control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "db/accounts/lookup.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

// The outputs start as domain 0, account (0, 0) and an empty destination.
// An account found gives the destination text that found it, the account
// (user id, alias row id) and the account's domain; with the trunk's
// `interoffice` "true" a destination that names no account is still
// returned, in the trunk's domain without account. Headers the call did not
// carry are empty name-addrs. Disabled accounts are never returned by the
// alias and default steps.
void find_default_destination(int32_t trunk, const ::uri& request_uri, const name_addr& to, const name_addr& from,
                              const name_addr& diversion, int32_t& domain, account_alias_ids& account,
                              str& destination);
