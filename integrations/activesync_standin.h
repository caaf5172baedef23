// ActiveSync accounts: the periodic start of due synchronisations.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

#include <cstdint>

// Starts the synchronisations due before the next keep-alive run, which
// comes in `seconds`.
void activesync_timer_sync(int32_t seconds);
