// The credentials of an account's devices: the pairs with which a digest
// challenge from one of them is answered, and handing an account's current
// credentials to the server side for each of its registered devices after
// its SIP password changed.
//
// Stand-in until the registration subsystem exists: nothing is posted, and
// the credential pairs leave out the web password. Control side only
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "bus/post_in_dialog.h"
#include "foundation/str.h"

void refresh_registration_credentials(int32_t account);

// Appends (alias, the account's `password`) and, for each `macs` row of the
// account, its (`adr`, `pass`).
void user_auth_credentials(int32_t account, const str& alias, credential_pairs& credentials);
