// Start-up services of star codes and trunks: the pending wake-up calls and
// the trunk set-up.
//
// Stand-in until those subsystems exist: nothing is loaded and no trunk is
// set up. Control side only.
#pragma once

#include "foundation/str.h"

void load_wakeup_list();
// Takes ctrl_run_mutex itself.
void init_trunks();
