// Who calls: the domain, account or trunk an incoming INVITE comes from and
// the name-addr that stands for its caller; marking a call private for an
// account allowed to hide its calls; and the caller name-addr as an
// extension is shown it (local number form, address-book name).
//
// Stateless; reads tables, writes only a call object's `nolog`. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "pbx/incoming_call.h"

// Every output is written: domain, account and trunk 0 and loopback false
// unless a rule finds them; caller and source stay as passed when no rule
// applies. Source is "from", "extension" or the trunk identification's word.
// A trunk with associated addresses (`aadr`) wins over an extension's
// identity in the request; without them the extension wins.
void identify_caller(incoming_call_info& call, int32_t& domain, int32_t& account, int32_t& trunk,
                     bool& loopback, name_addr& caller, str& source);

// Sets the call object's `nolog` to "true" when the account has the
// permission "privacy" and the call is not marked yet.
void mark_call_private(int32_t call, int32_t account);

// A copy of the caller: for a called extension, with the number in the
// domain's local form and the display name of its address-book entry (the
// extension's own book first, then the domain's) when there is one.
name_addr apply_adrbook_caller_name(int32_t domain, int32_t account, const name_addr& caller);
