// E-mail side of accounts: entering an account's addresses into the index
// that incoming mail is routed by, and the extension status report.
//
// Stand-in until the e-mail notification subsystem exists: nothing is kept
// or sent; tests see the status reports through extension_status_observer,
// null in the program. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The list is separated by ";".
void register_account_email_addresses(int32_t account, const str& list);
void notify_extension_status(int32_t account, int flag1, int flag2);
extern void (*extension_status_observer)(int32_t account, int flag1, int flag2);
