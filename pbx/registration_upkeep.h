// Acting on an account's registrations from the outside: which extension
// hot-desks at the account's phones, handing a changed SIP password to the
// account's live registrations and subscriptions, and clearing the
// registrations addressed to the account.
//
// No state; control thread, ctrl_run_mutex held by the caller.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The first extension (in query order) of the domain whose hot-desking
// setting `cfr` names this account name exactly; 0 when none or for an
// empty name (an empty `cfr` means no hot desking).
int32_t find_cfr_users(int32_t domain_id, const str& name);

// Posts the account's current credential pairs down (kind 71) once for each
// of its live registrations and subscriptions (`fuser`), so that the next
// request of each Call-ID is challenged against them; expired rows met on
// the way are deleted. Called after the SIP password has changed.
void push_registration_credentials(int32_t account);

// Deletes every registration and subscription addressed to the account
// (`tuser`), expired or not; the account's own subscriptions to others stay.
void clear_user_registrations(int32_t account);
