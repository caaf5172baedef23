// The names of the system settings by number, as the settings file and the
// setting messages (kind 60) carry them, for the server side, which knows
// the settings only by these names and numbers.
//
// Read-only tables; any thread.
#pragma once

#include "bus/setting_numbers.h"
#include "foundation/str.h"

extern const char* const setting_names[registry_size];

// The number of the setting of that name, ASCII case ignored;
// registry_no_index for any other text.
int find_setting_number(const str& name);
