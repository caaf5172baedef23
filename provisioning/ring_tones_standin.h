// Ring-tone names from the ring-tone table loaded at start-up.
//
// Stand-in until the ring-tone table is kept: no tone is configured. Control
// side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The tone for internal calls; empty when none is configured.
str internal_ring_tone();
