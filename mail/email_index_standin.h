// The index from e-mail address to accounts that incoming mail is routed by.
//
// Stand-in until the notification subsystem exists: there is no index; the
// removal of an account's addresses only goes to an observer that tests
// install. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Null in the program, which records nothing; a test sets it to observe
// the calls.
extern void (*email_unregister_observer)(int32_t account, const str& list);

void unregister_account_email_addresses(int32_t account, const str& list);
