// Lookups of the call control that ringing needs: the credentials a trunk
// registers with.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"

// Appends one pair: the trunk's reg_user (reg_account when that is empty)
// with its reg_pass.
void get_trunk_reg_accounts(int32_t trunk, credential_pairs& out);
