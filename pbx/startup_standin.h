// Start-up services of call routing, star codes and trunks: the area codes,
// the pending wake-up calls and the trunk set-up.
//
// Stand-in until those subsystems exist: nothing is loaded and no trunk is
// set up. Control side only.
#pragma once

#include "foundation/str.h"

// Fills the area-code table from the XML content of "areacodes.xml".
void load_area_codes(const str& content);
void load_wakeup_list();
// Takes ctrl_run_mutex itself.
void init_trunks();
