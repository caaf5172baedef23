// Call and leg lookups, the availability test of extensions and the trunk
// settings a call leg takes over.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"
#include "foundation/str.h"

// Appends the trunk's registration account: user `reg_user` (`reg_account`
// when that is empty) with password `reg_pass`.
void get_trunk_reg_accounts(int32_t trunk, credential_pairs& credentials);
// Another leg of the call that is not terminated; leg 0 excludes the
// primary leg. 0 when none.
int32_t find_active_leg(int32_t cobj, int32_t leg);
// True when the extension may be offered one more call.
bool extension_can_take_call(int32_t account, bool call_waiting, bool single_call, bool internal_call);
// The trunk's registration credentials for the dialog (trunk text "0" or
// empty: nothing).
void set_dialog_credentials_from_trunk(const str& port, const str& trunk);
// Whether the trunk's packet capture is in force (an expired setting is
// cleared).
bool trunk_capture_active(int32_t trunk);
