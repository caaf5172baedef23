// The server side's copy of the system settings.
//
// Stand-in until the server core keeps its own copy: reads the one store.
// Caller holds srv_run_mutex.
#pragma once

#include "foundation/str.h"

// The setting of that index as text; empty outside the catalogue.
str srv_read_registry(int index);
