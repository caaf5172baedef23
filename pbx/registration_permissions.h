// Who may watch or pick up whose calls, the origin record that the
// extension change log keeps for changes made from a phone, and removing a
// registration named by its Call-ID.
//
// No state; control side (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "web/web_session_standin.h"

// The first argument is the account whose calls are concerned, the second
// the one that acts. Agents of an ACD and members of a hunt group may watch
// and pick up their group's calls; otherwise watching needs "blf" or
// "pickup", pickup needs "pickup".
bool may_watch_account(int32_t watched, int32_t watcher);
bool may_pickup_account(int32_t target, int32_t picker);

// A blank session whose variable "ipadr" holds the leg's signalling source
// or the registration's address.
web_session extlog_session_for_leg(int32_t leg);
web_session extlog_session_for_registration(int32_t registration);

// Removes the first registration or subscription with that Call-ID; the
// empty Call-ID names none.
void delete_registration_by_callid(const str& call_id);
