// Start-up services of star codes: the pending wake-up calls.
//
// Stand-in until those subsystems exist: nothing is loaded. Control side
// only.
#pragma once

#include "foundation/str.h"

void load_wakeup_list();
