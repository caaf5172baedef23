// Control-side senders of the two housekeeping messages without fields:
// re-registering the trunks whose registration timed out (kind 41) and
// resetting every call leg of the server side (kind 49).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

str build_refresh_trunk_registration();
void post_refresh_trunk_registration();

str build_reset();
void post_reset();
