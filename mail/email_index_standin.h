// The index from e-mail address to accounts that incoming mail is routed by.
//
// Stand-in until the notification subsystem exists: the account's addresses
// are only recorded on removal. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// Account id -> the list passed at its last unregistration.
extern std::map<int32_t, str> unregistered_email_addresses;

void unregister_account_email_addresses(int32_t account, const str& list);
