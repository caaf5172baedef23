// Start-up services of call routing and star codes: the area codes and the
// pending wake-up calls.
//
// Stand-in until those subsystems exist: nothing is loaded. Control side
// only.
#pragma once

#include "foundation/str.h"

// Fills the area-code table from the XML content of "areacodes.xml".
void load_area_codes(const str& content);
void load_wakeup_list();
