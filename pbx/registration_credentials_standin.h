// Handing an account's current credentials to the server side for each of
// its registered devices, after its SIP password changed.
//
// Stand-in until the registration subsystem exists: nothing is posted.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

void refresh_registration_credentials(int32_t account);
