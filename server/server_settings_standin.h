// The server side's copy of the system settings.
//
// Stand-in until the bus fills the server's own copy: every read goes to
// srv_settings_source, which start-up points at the control side's store.
// Caller holds srv_run_mutex.
#pragma once

#include "foundation/str.h"

// Where a setting is read from; the default knows no setting (empty text).
extern str (*srv_settings_source)(int index);

// The setting of that index as text; empty outside the catalogue.
str srv_read_registry(int index);
