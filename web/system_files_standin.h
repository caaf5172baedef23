// System files that the REST administration can replace at run time, read
// again on request.
//
// Stand-in until the REST administration exists: nothing is read. Control
// side only (ctrl_run_mutex held).
#pragma once

#include "foundation/str.h"

// Reads the named system file again and applies it.
void reload_system_file(const str& name);
