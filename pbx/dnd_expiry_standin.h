// Do-not-disturb periods with an end time: the timers that end them.
//
// Stand-in until the auto attendant subsystem arms them: nothing is armed
// and no period ends. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

// Ends the account's do-not-disturb period when its stored end has passed,
// or arms the timer for the rest of it.
void restore_dnd_expiry(int32_t account);
