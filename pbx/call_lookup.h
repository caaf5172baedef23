// Call and leg lookups of the call control that call routing uses.
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"

// Appends the trunk's registration account: user `reg_user` (`reg_account`
// when that is empty) with password `reg_pass`.
void get_trunk_reg_accounts(int32_t trunk, credential_pairs& credentials);
